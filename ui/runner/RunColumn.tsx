import { TriangleAlert } from "lucide-react";
import { memo, useDeferredValue } from "react";
import { BEAT_MS } from "./beat";
import { modelDisplayName } from "./models";
import { useProviderDirectory } from "./providersContext";
import type { MarkdownComponent } from "./markdownComponent";
import { RunnerActions } from "./RunnerActions";
import { RunnerStatusLine } from "./RunnerStatusLine";
import type { RunStore } from "./runStore";
import { useClock, useRunEntry } from "./useRunEntry";

export interface RunColumnProps {
  store: RunStore;
  runId: string;
  Markdown: MarkdownComponent;
  onStop(runId: string): void;
  onRerun(runId: string): void;
  onCopy(): void;
  onReplaceDocument(text: string): void;
  onInsertBelow(text: string): void;
}

/** One answer of a comparison: subscribes to its own run, so another stream never re-renders it. */
export const RunColumn = memo(function RunColumn(props: RunColumnProps) {
  const { store, runId, Markdown } = props;
  const run = useRunEntry(store, runId);
  const running = run?.status === "running";
  const now = useClock(running, BEAT_MS);
  const directory = useProviderDirectory();
  if (!run) return null;
  const kind = run.status === "waiting" || run.status === "running" ? "running" : run.status;
  return (
    <section aria-label={run.label} data-run-status={run.status} className="flex min-h-0 min-w-0 flex-col border-r border-zinc-800 last:border-r-0">
      {run.label !== modelDisplayName(run.settings.model, directory) && (
        <div className="truncate border-b border-zinc-800 px-3 py-1 text-[11px] text-zinc-400" title={run.label}>
          {run.label}
        </div>
      )}
      <RunnerStatusLine
        kind={kind}
        model={run.settings.model}
        startedAt={run.startedAt}
        stats={run.stats}
        now={now}
        onStop={() => props.onStop(runId)}
        stopped={run.stopped === true}
      />
      <div data-testid="run-column-body" className="min-h-0 flex-1 overflow-y-auto">
        {run.status === "error" ? (
          <div className="px-3 py-2">
            <div className="mb-1 flex items-center gap-1.5 text-xs font-medium text-red-400">
              <TriangleAlert size={13} />
              Errore esecuzione
            </div>
            <pre className="whitespace-pre-wrap break-words rounded border border-red-900/50 bg-red-950/30 p-2 font-mono text-[11px] text-red-200">
              {run.errorMessage}
            </pre>
          </div>
        ) : (
          <Answer source={run.response} Markdown={Markdown} />
        )}
      </div>
      <RunnerActions
        kind={kind}
        response={run.response}
        stats={run.stats}
        model={run.settings.model}
        onCopy={props.onCopy}
        onReplaceDocument={props.onReplaceDocument}
        onInsertBelow={props.onInsertBelow}
        onRetry={() => props.onRerun(runId)}
      />
    </section>
  );
});

const Answer = memo(function Answer({ source, Markdown }: { source: string; Markdown: MarkdownComponent }) {
  const deferred = useDeferredValue(source);
  return <Markdown source={deferred} />;
});

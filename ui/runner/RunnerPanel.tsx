import { Play, TriangleAlert } from "lucide-react";
import { memo, useDeferredValue, useEffect, useLayoutEffect, useRef, useState } from "react";
import { SidePanelFrame } from "../common/SidePanelFrame";
import { BEAT_MS } from "./beat";
import { AnswerEnding, ConversationThread, ReplyBox, ThinkingSection } from "./Conversation";
import { HistoryDetails } from "./HistoryDetails";
import type { MarkdownComponent } from "./markdownComponent";
import { HistoryMenu } from "./HistoryMenu";
import { NoteWorkbench, type WorkbenchTab } from "./NoteWorkbench";
import { useClock } from "./useRunEntry";
import type { WorkbenchModel } from "./useWorkbench";
import { RunnerActions } from "./RunnerActions";
import { RunnerStatusLine } from "./RunnerStatusLine";
import { isNearBottom, selectView } from "./runnerView";
import type { ExecutionRecord, RunnerSettings, RunnerState } from "./types";

// The clock ticks on the beat the streamed text is shown on, so both change in one frame.
export const CLOCK_TICK_MS = BEAT_MS;

export type { MarkdownComponent };

export interface RunnerPanelProps {
  state: RunnerState;
  history: ExecutionRecord[];
  viewing: ExecutionRecord | null;
  onSelectHistory(id: string | null): void;
  onCopy(): void;
  onReplaceDocument(text: string): void;
  onInsertBelow(text: string): void;
  onRetry(): void;
  onStop(): void;
  /** Renders the response; App hands in the preview's Markdown renderer. */
  Markdown: MarkdownComponent;
  /** The note's workbench: variables, token count, test cases, comparisons. */
  workbench?: { model: WorkbenchModel; defaults: RunnerSettings; notePath: string | null; recount: number };
  /** Runs a history entry again as it was sent. */
  onRepeat?(record: ExecutionRecord): void;
  /** Sends a follow-up question after the answer. */
  onReply?(text: string): void;
  /** Goes on with an answer cut by the token limit. */
  onContinue?(): void;
  onNewConversation?(): void;
  /** Told whether the open tab asks for a wide panel; the width itself is the workspace's. */
  onWideChange?(wide: boolean): void;
}

// The workspace's slot sets the width; the cases and comparison tabs ask it for more room.
const PANEL = "flex h-full w-full shrink-0 flex-col border-l border-zinc-800 bg-zinc-950/80 [contain:strict]";

export function RunnerPanel(props: RunnerPanelProps) {
  const { state, history, viewing, onSelectHistory, onStop, Markdown, workbench } = props;
  const [tab, setTab] = useState<WorkbenchTab>("run");
  const onTab = (next: WorkbenchTab) => {
    setTab(next);
    // A history entry belongs to the single run's view.
    if (next !== "run" && viewing) onSelectHistory(null);
  };
  const wide = workbench !== undefined && tab !== "run";
  const { onWideChange } = props;
  useEffect(() => {
    onWideChange?.(wide);
    return () => onWideChange?.(false);
  }, [wide, onWideChange]);
  const view = selectView(state, viewing);
  const running = state.status === "running";

  const now = useClock(running, CLOCK_TICK_MS);

  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const stickToBottom = useRef(true);
  // The live run the panel streamed; it is followed to its final render, which
  // arrives with the done or error state and may still add text.
  const followedRun = useRef<string | null>(null);
  const following = useRef(false);

  const scrollToEnd = () => {
    const el = body.current;
    if (el && following.current && stickToBottom.current) el.scrollTop = el.scrollHeight;
  };

  useLayoutEffect(() => {
    if (state.status === "running" && followedRun.current !== state.executionId) {
      followedRun.current = state.executionId;
      stickToBottom.current = true;
    }
    const liveId = state.status === "running" ? state.executionId : state.status === "idle" ? null : state.execution.id;
    following.current = !viewing && liveId !== null && liveId === followedRun.current;
    scrollToEnd();
  });

  // The Markdown may commit on its own schedule (deferred or per block); follow its growth too.
  const hasBody = view.kind !== "idle" && tab === "run";
  useEffect(() => {
    if (!hasBody || !content.current || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(scrollToEnd);
    observer.observe(content.current);
    return () => observer.disconnect();
  }, [hasBody]);

  return (
    // Size containment keeps the streaming answer's layout changes inside the
    // panel: without it every change redrew the whole window, which cost tens
    // of milliseconds a frame without a GPU (bench/runner).
    <SidePanelFrame
      title="Runner"
      icon={Play}
      className={PANEL}
      actions={
        history.length > 0 ? (
          <HistoryMenu
            history={history}
            viewing={viewing}
            onSelect={(id) => {
              if (id !== null) setTab("run");
              onSelectHistory(id);
            }}
          />
        ) : undefined
      }
    >
      {workbench ? (
        <NoteWorkbench
          model={workbench.model}
          defaults={workbench.defaults}
          notePath={workbench.notePath}
          recount={workbench.recount}
          tab={tab}
          onTab={onTab}
          Markdown={Markdown}
          onCopy={props.onCopy}
          onReplaceDocument={props.onReplaceDocument}
          onInsertBelow={props.onInsertBelow}
        >
          {runView()}
        </NoteWorkbench>
      ) : (
        runView()
      )}
    </SidePanelFrame>
  );

  function runView() {
    return view.kind === "idle" ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-3 px-8 text-center">
          <Play size={36} className="text-zinc-400" />
          <p className="text-sm font-medium text-zinc-300">Nessuna esecuzione in corso</p>
          <p className="text-xs leading-relaxed text-zinc-400">
            Scrivi un prompt nell'editor, poi premi{" "}
            <kbd className="rounded border border-zinc-700 bg-zinc-800 px-1 font-mono text-[11px] text-zinc-300">⌃R</kbd>{" "}
            oppure clicca <Play size={11} className="inline align-[-1px] text-emerald-500" /> nell'header.
          </p>
        </div>
      ) : (
        <>
          {viewing && <HistoryDetails record={viewing} onRepeat={props.onRepeat} />}
          <RunnerStatusLine
            kind={view.kind}
            model={view.model}
            startedAt={view.startedAt}
            stats={view.stats}
            now={now}
            onStop={onStop}
            stopped={view.stopped}
          />
          <div
            ref={body}
            data-testid="runner-body"
            onScroll={(e) => {
              stickToBottom.current = isNearBottom(e.currentTarget);
            }}
            className="min-h-0 flex-1 overflow-y-auto"
          >
            {/* The Markdown brings its own margins; the narrow panel has no room for two. */}
            <div ref={content}>
              {view.earlier && <ConversationThread turns={view.earlier} Markdown={Markdown} />}
              {view.thinking && <ThinkingSection text={view.thinking} />}
              {view.kind === "error" ? (
                <>
                  {/* What arrived before the failure stays, marked as cut short. */}
                  {view.response !== "" && (
                    <>
                      <ResponseBody source={view.response} Markdown={Markdown} />
                      <p data-mark-partial="true" className="px-4 text-[11px] italic text-zinc-400">
                        Risposta interrotta dall'errore.
                      </p>
                    </>
                  )}
                  <div className="px-4 py-3">
                    <div className="mb-2 flex items-center gap-2 text-sm font-medium text-red-400">
                      <TriangleAlert size={15} />
                      Errore esecuzione
                    </div>
                    <pre
                      data-testid="runner-error"
                      className="whitespace-pre-wrap break-words rounded-md border border-red-900/50 bg-red-950/30 p-3 font-mono text-xs text-red-200"
                    >
                      {view.errorMessage}
                    </pre>
                  </div>
                </>
              ) : (
                <ResponseBody source={view.response} Markdown={Markdown} />
              )}
              {view.kind === "done" && !viewing && (
                <AnswerEnding stats={view.stats} onContinue={props.onContinue} />
              )}
            </div>
          </div>
          <RunnerActions
            kind={view.kind}
            response={view.response}
            stats={view.stats}
            model={view.model}
            onCopy={props.onCopy}
            onReplaceDocument={props.onReplaceDocument}
            onInsertBelow={props.onInsertBelow}
            onRetry={props.onRetry}
          />
          {view.kind === "done" && !viewing && props.onReply && (
            <ReplyBox
              turns={view.turns}
              canReply={view.response !== "" || view.turns !== undefined}
              onReply={props.onReply}
              onNewConversation={props.onNewConversation}
              onInsertBelow={props.onInsertBelow}
            />
          )}
        </>
      );
  }
}

// Memoised so the ten-per-second clock does not re-render the Markdown; deferred so
// a slow render of a long answer never holds up the panel's own updates.
const ResponseBody = memo(function ResponseBody({ source, Markdown }: { source: string; Markdown: MarkdownComponent }) {
  const deferred = useDeferredValue(source);
  return <Markdown source={deferred} />;
});

import { TriangleAlert } from "lucide-react";
import { memo } from "react";
import { costText } from "./models";
import { useProviderDirectory } from "./providersContext";
import type { NoteRun } from "./noteRun";
import { formatTokens } from "./runnerView";
import type { TokenCount } from "./tokenCount";
import { VariableField } from "./VariableField";

export interface RunPreludeProps {
  run: NoteRun | null;
  values: Readonly<Record<string, string>>;
  count: TokenCount;
  onValueChange(name: string, value: string): void;
}

/** Above the runner's views: what the note sets, what it would cost, its variables. */
export const RunPrelude = memo(function RunPrelude({ run, values, count, onValueChange }: RunPreludeProps) {
  if (!run) return null;
  return (
    <div className="max-h-[45%] shrink-0 overflow-y-auto border-b border-zinc-800 px-3 py-2 text-xs">
      {run.error !== null && (
        <p role="alert" data-testid="runner-note-error" className="mb-1.5 flex items-start gap-1.5 text-red-300">
          <TriangleAlert size={13} className="mt-px shrink-0" />
          {run.error}
        </p>
      )}
      {run.fromNote.length > 0 && (
        <p data-testid="runner-note-settings" className="mb-1.5 text-zinc-400">
          Dalla nota:{" "}
          {run.fromNote.map((key, i) => (
            <span key={key}>
              {i > 0 && " · "}
              <code className="font-mono text-emerald-300">{key}</code>
            </span>
          ))}
        </p>
      )}
      <TokenLine count={count} />
      {run.variables.length > 0 && (
        <section aria-label="Variabili" className="mt-2">
          <h3 className="mb-1 text-[10px] font-semibold uppercase tracking-wide text-zinc-400">Variabili</h3>
          <div className="space-y-1.5">
            {run.variables.map((name) => (
              <VariableField
                key={name}
                name={name}
                label={name}
                value={Object.hasOwn(values, name) ? values[name] : ""}
                onChange={(value) => onValueChange(name, value)}
              />
            ))}
          </div>
        </section>
      )}
    </div>
  );
});

function TokenLine({ count }: { count: TokenCount }) {
  const directory = useProviderDirectory();
  switch (count.kind) {
    case "none":
      return null;
    case "counting":
      return (
        <p data-testid="runner-token-count" data-count="counting" className="font-mono text-[11px] text-zinc-400">
          ~{formatTokens(count.estimate)} token · conteggio in corso…
        </p>
      );
    case "exact": {
      const { model, maxTokens } = count.settings;
      return (
        <p data-testid="runner-token-count" data-count="exact" className="font-mono text-[11px] text-zinc-400">
          <span data-testid="runner-input-tokens">{formatTokens(count.inputTokens)}</span> token in ingresso ·{" "}
          {costText(model, { inputTokens: count.inputTokens, outputTokens: 0 }, directory)} · uscita max{" "}
          {costText(model, { inputTokens: 0, outputTokens: maxTokens }, directory)}
        </p>
      );
    }
    case "estimate":
      return (
        <p data-testid="runner-token-count" data-count="estimate" className="font-mono text-[11px] text-amber-300/80" title={count.reason}>
          ~{formatTokens(count.estimate)} token (stima: {count.reason})
        </p>
      );
  }
}

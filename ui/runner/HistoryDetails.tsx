import { Repeat } from "lucide-react";
import { modelDisplayName } from "./models";
import type { ExecutionRecord } from "./types";

export interface HistoryDetailsProps {
  record: ExecutionRecord;
  onRepeat?(record: ExecutionRecord): void;
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

/** What a history entry ran: its note, settings, values and the prompt as sent, and a way to run it again. */
export function HistoryDetails({ record, onRepeat }: HistoryDetailsProps) {
  const variables = Object.entries(record.variables ?? {});
  const s = record.settings;
  return (
    <div data-testid="history-details" className="max-h-[40%] shrink-0 overflow-y-auto border-b border-zinc-800 px-3 py-2 text-[11px] text-zinc-400">
      <div className="flex items-start gap-2">
        <dl className="grid min-w-0 flex-1 grid-cols-[auto_1fr] gap-x-2 gap-y-0.5">
          {record.notePath && (
            <>
              <dt className="text-zinc-400">Nota</dt>
              <dd className="truncate text-zinc-300" title={record.notePath}>
                {baseName(record.notePath)}
              </dd>
            </>
          )}
          <dt className="text-zinc-400">Modello</dt>
          <dd className="truncate text-zinc-300">
            {modelDisplayName(record.model)}
            {s && ` · max_tokens ${s.maxTokens} · temperatura ${s.temperature}`}
          </dd>
          {s && s.system.trim() !== "" && (
            <>
              <dt className="text-zinc-400">System</dt>
              <dd className="truncate text-zinc-300" title={s.system}>
                {s.system}
              </dd>
            </>
          )}
          {record.group && (
            <>
              <dt className="text-zinc-400">{record.group.kind === "cases" ? "Casi di prova" : "Confronto"}</dt>
              <dd className="truncate text-zinc-300">{record.group.label}</dd>
            </>
          )}
          {variables.map(([name, value]) => (
            <div key={name} className="contents">
              <dt className="font-mono text-emerald-300">{name}</dt>
              <dd className="truncate text-zinc-300" title={value}>
                {value}
              </dd>
            </div>
          ))}
        </dl>
        {onRepeat && (
          <button
            type="button"
            onClick={() => onRepeat(record)}
            title="Esegue di nuovo lo stesso prompt con le stesse impostazioni"
            className="inline-flex shrink-0 items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800"
          >
            <Repeat size={13} />
            Ripeti
          </button>
        )}
      </div>
      <details className="mt-1.5">
        <summary className="cursor-pointer select-none text-zinc-400 hover:text-zinc-200">
          Prompt inviato{record.promptCut ? " (troncato)" : ""}
        </summary>
        <pre data-testid="history-prompt" className="mt-1 max-h-48 overflow-y-auto whitespace-pre-wrap break-words rounded border border-zinc-800 bg-zinc-950 p-2 font-mono text-[11px] text-zinc-300">
          {record.prompt}
          {record.promptCut ? "\n…" : ""}
        </pre>
      </details>
    </div>
  );
}

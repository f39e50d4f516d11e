import { ArrowDownToLine, Check, Copy, Replace, RotateCcw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { costText } from "./models";
import { useProviderDirectory } from "./providersContext";
import { formatDuration, formatTokens, type ViewKind } from "./runnerView";
import type { ExecutionStats } from "./types";

export const COPIED_FEEDBACK_MS = 1500;

export interface RunnerActionsProps {
  kind: Exclude<ViewKind, "idle">;
  response: string;
  stats?: ExecutionStats;
  model: string;
  onCopy(): void;
  onReplaceDocument(text: string): void;
  onInsertBelow(text: string): void;
  onRetry(): void;
}

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-zinc-900";

export function RunnerActions({ kind, response, stats, model, onCopy, onReplaceDocument, onInsertBelow, onRetry }: RunnerActionsProps) {
  const directory = useProviderDirectory();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);

  if (kind === "error") {
    return (
      <div className="flex items-center gap-2 border-t border-zinc-800 px-3 py-2">
        <button type="button" onClick={onRetry} className={buttonClass}>
          <RotateCcw size={13} />
          Riprova
        </button>
      </div>
    );
  }

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(response);
    } catch {
      // Nothing reached the clipboard, so nothing is confirmed.
      return;
    }
    onCopy();
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
  };

  const empty = response === "";
  const editingLocked = empty || kind === "running";

  return (
    <div className="border-t border-zinc-800 px-3 py-2">
      {kind === "done" && stats && (
        <div className="mb-2 flex items-center gap-1.5 font-mono text-[11px] text-zinc-400" data-testid="runner-stats">
          <span>{formatTokens(stats.inputTokens)} tok in</span>
          <span>·</span>
          <span>{formatTokens(stats.outputTokens)} tok out</span>
          <span>·</span>
          {stats.cacheCreationInputTokens !== undefined && stats.cacheCreationInputTokens > 0 && (
            <>
              <span data-testid="runner-cache-write">{formatTokens(stats.cacheCreationInputTokens)} cache scritti</span>
              <span>·</span>
            </>
          )}
          {stats.cacheReadInputTokens !== undefined && stats.cacheReadInputTokens > 0 && (
            <>
              <span data-testid="runner-cache-read">{formatTokens(stats.cacheReadInputTokens)} cache letti</span>
              <span>·</span>
            </>
          )}
          <span>{formatDuration(stats.durationMs)}</span>
          <span className="ml-auto text-emerald-400" data-testid="runner-cost">
            {costText(model, stats, directory)}
          </span>
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <button type="button" title="Copia la risposta negli appunti" disabled={empty} onClick={copy} className={buttonClass}>
          {copied ? <Check size={13} className="text-emerald-400" /> : <Copy size={13} />}
          {copied ? "Copiato" : "Copia"}
        </button>
        <button
          type="button"
          title="Inserisce la risposta nell'editor, al cursore"
          disabled={editingLocked}
          onClick={() => onInsertBelow(response)}
          className={buttonClass}
        >
          <ArrowDownToLine size={13} />
          Inserisci sotto
        </button>
        <button
          type="button"
          title="Sostituisce tutto il documento con la risposta"
          disabled={editingLocked}
          onClick={() => onReplaceDocument(response)}
          className={buttonClass}
        >
          <Replace size={13} />
          Sostituisci doc
        </button>
      </div>
    </div>
  );
}

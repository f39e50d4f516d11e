import { CaseSensitive, FileText, Loader2, Regex, Search, X } from "lucide-react";
import { memo, useEffect, useRef, type ReactNode } from "react";
import type { SearchLine } from "../bridge/vault";
import { SidePanelFrame } from "../common/SidePanelFrame";
import type { SearchState } from "./vaultSearch";
import { noteLabel } from "./vaultSidebar";

export interface SearchTarget {
  path: string;
  line: number;
  column: number;
  length: number;
}

export interface VaultSearchPanelProps {
  vaultPath: string | null;
  query: string;
  matchCase: boolean;
  regex: boolean;
  state: SearchState;
  /** Bumped to move the focus into the query field (the shortcut, again). */
  focusKey: number;
  onQueryChange: (query: string) => void;
  onToggleCase: () => void;
  onToggleRegex: () => void;
  onOpen: (target: SearchTarget) => void;
  onClose: () => void;
}

// Beyond this many lines the list would cost more than it helps.
const SHOWN_LINES = 1000;

function relative(vaultPath: string | null, path: string): string {
  if (vaultPath && path.startsWith(vaultPath)) return path.slice(vaultPath.length).replace(/^[\\/]/, "");
  return path;
}

function Highlighted({ line }: { line: SearchLine }) {
  const parts: ReactNode[] = [];
  let at = 0;
  line.ranges.forEach(([a, b], i) => {
    if (a > at) parts.push(line.text.slice(at, a));
    parts.push(
      <mark key={i} className="rounded-sm bg-amber-400/30 text-amber-100">
        {line.text.slice(a, b)}
      </mark>,
    );
    at = b;
  });
  parts.push(line.text.slice(at));
  return <>{parts}</>;
}

const toggleClass = (on: boolean) =>
  on ? "rounded p-1 bg-emerald-500/20 text-emerald-300" : "rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200";

/** The search across the vault's notes: a query, two toggles, and the matching lines grouped by note. */
export const VaultSearchPanel = memo(function VaultSearchPanel(props: VaultSearchPanelProps) {
  const { state, vaultPath } = props;
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, [props.focusKey]);

  let budget = SHOWN_LINES;
  const status =
    vaultPath === null
      ? "Apri un vault per cercare nelle note."
      : state.status === "error"
        ? null
        : state.status === "searching"
          ? `Ricerca… ${state.lineCount} risultati in ${state.notes.length} note`
          : state.status === "done"
            ? state.lineCount === 0
              ? "Nessun risultato."
              : `${state.lineCount} risultat${state.lineCount === 1 ? "o" : "i"} in ${state.notes.length} not${state.notes.length === 1 ? "a" : "e"}${state.truncated ? " (elenco troncato)" : ""}`
            : "";

  return (
    <SidePanelFrame
      title="Cerca nel vault"
      icon={Search}
      className="flex h-full w-full shrink-0 flex-col border-l border-zinc-800 bg-zinc-950/80"
      actions={
        <button type="button" title="Chiudi ricerca" onClick={props.onClose} className="rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200">
          <X size={13} />
        </button>
      }
    >
      <div className="space-y-1.5 border-b border-zinc-800 px-3 py-2">
        <div className="flex items-center gap-1 rounded border border-zinc-700 bg-zinc-900 px-2 focus-within:border-emerald-600">
          <input
            ref={input}
            value={props.query}
            onChange={(e) => props.onQueryChange(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Escape") props.onClose();
            }}
            placeholder="Cerca nelle note…"
            aria-label="Testo da cercare"
            spellCheck={false}
            autoComplete="off"
            className="min-w-0 flex-1 bg-transparent py-1 text-sm text-zinc-100 outline-none placeholder:text-zinc-400"
          />
          <button type="button" title="Distingui maiuscole e accenti" aria-pressed={props.matchCase} onClick={props.onToggleCase} className={toggleClass(props.matchCase)}>
            <CaseSensitive size={14} />
          </button>
          <button type="button" title="Espressione regolare" aria-pressed={props.regex} onClick={props.onToggleRegex} className={toggleClass(props.regex)}>
            <Regex size={14} />
          </button>
        </div>
        <div className="flex min-h-4 items-center gap-1.5 text-[11px] text-zinc-400" data-search-status={state.status}>
          {state.status === "searching" && <Loader2 size={11} className="animate-spin" />}
          {state.status === "error" ? <span className="text-red-400">{state.error}</span> : <span>{status}</span>}
        </div>
        {state.skippedLines > 0 && (
          <p className="text-[11px] text-amber-400/80">{state.skippedLines} righe troppo lunghe o troppo costose per l'espressione sono state saltate.</p>
        )}
      </div>
      <div className="flex-1 overflow-y-auto py-1">
        {state.notes.map((note) => {
          if (budget <= 0) return null;
          const lines = note.lines.slice(0, budget);
          budget -= lines.length;
          return (
            <section key={note.path} data-result-path={note.path} className="mb-1">
              <div className="flex items-center gap-1.5 px-3 py-1 text-xs text-zinc-300" title={note.path}>
                <FileText size={12} className="shrink-0 text-zinc-400" />
                <span className="truncate font-medium">{noteLabel(note.path.split(/[\\/]/).pop() ?? note.path)}</span>
                <span className="min-w-0 flex-1 truncate text-zinc-400">{relative(vaultPath, note.path)}</span>
                <span className="rounded bg-zinc-800 px-1 font-mono text-[10px] text-zinc-400">{note.lines.length}{note.truncated ? "+" : ""}</span>
              </div>
              {lines.map((line) => (
                <button
                  key={line.line}
                  type="button"
                  data-result-line={line.line}
                  onClick={() => props.onOpen({ path: note.path, line: line.line, column: line.column, length: line.length })}
                  className="flex w-full items-baseline gap-2 py-0.5 pl-7 pr-3 text-left text-xs text-zinc-400 hover:bg-zinc-800/60"
                >
                  <span className="w-8 shrink-0 text-right font-mono text-[10px] text-zinc-400">{line.line}</span>
                  <span className="min-w-0 truncate">
                    <Highlighted line={line} />
                  </span>
                </button>
              ))}
            </section>
          );
        })}
        {budget <= 0 && <p className="px-3 py-2 text-[11px] text-zinc-400">Mostrati i primi {SHOWN_LINES} risultati: restringi la ricerca per vedere gli altri.</p>}
      </div>
    </SidePanelFrame>
  );
});

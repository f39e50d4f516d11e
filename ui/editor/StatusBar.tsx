import { Lock } from "lucide-react";
import { memo } from "react";
import type { DocumentStore } from "./documentStore";
import { docStats } from "./documentStats";
import { formatItalianInteger, saveState } from "./statusBar";
import { useDocument } from "./useDocument";

export interface StatusBarProps {
  /** The document counted. */
  store: DocumentStore;
  savedAt: number | null;
  hasUnsaved: boolean;
  filePath: string | null;
  /** Why the last save failed, until one succeeds. */
  saveError?: string | null;
  /** The note cannot be written. */
  readOnly?: boolean;
}

// Counting is cheap (only the changed lines are recounted), so the figures
// follow typing closely; still never in a keystroke's own frame.
const PACE_MS = 100;

export const StatusBar = memo(function StatusBar({
  store,
  savedAt,
  hasUnsaved,
  filePath,
  saveError = null,
  readOnly = false,
}: StatusBarProps) {
  const stats = docStats(useDocument(store, PACE_MS));
  const state = saveState(filePath, hasUnsaved, savedAt, saveError);
  return (
    // A containment root of fixed height: its figures change while the user
    // types, and laying out the window again for them cost a frame's worth.
    <div
      data-export-hide="true"
      data-status-bar="true"
      style={{ contain: "strict", height: 29 }}
      className="flex items-center justify-between px-4 py-1.5 border-t border-zinc-800 bg-zinc-900/50 text-xs text-zinc-400 font-mono whitespace-nowrap"
    >
      <div className="flex items-center gap-4">
        <span>{stats.words} parole</span>
        <span>{stats.chars} car.</span>
        <span>{stats.lines} righe</span>
        <span title="Stima approssimativa per LLM">~{formatItalianInteger(stats.approxTokens)} token</span>
        <span>{stats.readingMin} min lettura</span>
      </div>
      <div className="flex min-w-0 max-w-[60%] items-center gap-2">
        {readOnly && filePath !== null && (
          <span data-testid="read-only" className="flex items-center gap-1 rounded bg-zinc-800 px-1.5 py-0.5 text-zinc-300" title="Non hai i permessi per modificare questa nota">
            <Lock size={11} />
            sola lettura
          </span>
        )}
        <span className={state.dotClass} />
        <span className={saveError !== null && filePath !== null ? "truncate text-red-400" : undefined} role={saveError !== null ? "alert" : undefined}>
          {state.label}
        </span>
      </div>
    </div>
  );
});

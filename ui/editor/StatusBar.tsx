import { memo, useState } from "react";
import { StatsCache } from "./documentStats";
import { formatItalianInteger, saveState } from "./statusBar";

export interface StatusBarProps {
  text: string;
  savedAt: number | null;
  hasUnsaved: boolean;
  filePath: string | null;
}

export const StatusBar = memo(function StatusBar({ text, savedAt, hasUnsaved, filePath }: StatusBarProps) {
  // Recounts only the part of a large note that changed since the last render.
  const [cache] = useState(() => new StatsCache());
  const stats = cache.stats(text);
  const state = saveState(filePath, hasUnsaved, savedAt);
  return (
    <div
      data-export-hide="true"
      className="flex items-center justify-between px-4 py-1.5 border-t border-zinc-800 bg-zinc-900/50 text-xs text-zinc-500 font-mono"
    >
      <div className="flex items-center gap-4">
        <span>{stats.words} parole</span>
        <span>{stats.chars} car.</span>
        <span>{stats.lines} righe</span>
        <span title="Stima approssimativa per LLM">~{formatItalianInteger(stats.approxTokens)} token</span>
        <span>{stats.readingMin} min lettura</span>
      </div>
      <div className="flex items-center gap-2">
        <span className={state.dotClass} />
        <span>{state.label}</span>
      </div>
    </div>
  );
});

import { Square } from "lucide-react";
import { modelDisplayName } from "./models";
import { useProviderDirectory } from "./providersContext";
import { elapsedMs, formatElapsed, type ViewKind } from "./runnerView";
import type { ExecutionStats } from "./types";

export interface RunnerStatusLineProps {
  kind: Exclude<ViewKind, "idle">;
  model: string;
  startedAt: number;
  stats?: ExecutionStats;
  now: number;
  onStop(): void;
  /** A finished run the user stopped. */
  stopped?: boolean;
}

export function RunnerStatusLine({ kind, model, startedAt, stats, now, onStop, stopped = false }: RunnerStatusLineProps) {
  const directory = useProviderDirectory();
  return (
    <div className="flex items-center gap-2 border-b border-zinc-800 px-3 py-1.5 text-xs">
      <span className="truncate font-medium text-zinc-200">{modelDisplayName(model, directory)}</span>
      <span className="font-mono tabular-nums text-zinc-400" data-testid="runner-elapsed">
        {formatElapsed(elapsedMs(kind, startedAt, stats, now))}
      </span>
      <span className="ml-auto flex items-center gap-2">
        {kind === "running" && (
          <>
            <span data-mark="running" className="h-2 w-2 animate-pulse rounded-full bg-emerald-500" />
            <button
              type="button"
              title="Interrompi (Esc)"
              onClick={onStop}
              className="rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100"
            >
              <Square size={12} />
            </button>
          </>
        )}
        {kind === "done" && stopped && (
          <span data-mark="stopped" className="flex items-center gap-1.5 text-zinc-400">
            <span className="h-2 w-2 rounded-sm bg-zinc-400" />
            interrotta
          </span>
        )}
        {kind === "done" && !stopped && <span data-mark="done" className="h-2 w-2 rounded-full bg-emerald-500" />}
        {kind === "error" && <span data-mark="error" className="h-2 w-2 rounded-full bg-red-500" />}
      </span>
    </div>
  );
}

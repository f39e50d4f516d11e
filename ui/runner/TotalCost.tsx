import { Square } from "lucide-react";
import { useSyncExternalStore } from "react";
import { formatCost, UNKNOWN_PRICE_TEXT, usageCost } from "./models";
import { useProviderDirectory } from "./providersContext";
import type { RunStore } from "./runStore";

/** The cost of a group's finished runs so far. */
export function TotalCost({ store, runIds }: { store: RunStore; runIds: readonly string[] }) {
  const directory = useProviderDirectory();
  const total = useSyncExternalStore(
    (listener) => {
      const offs = runIds.map((id) => store.subscribeRun(id, listener));
      return () => offs.forEach((off) => off());
    },
    () => {
      let sum: number = 0;
      for (const id of runIds) {
        const run = store.run(id);
        const cost = !run?.stats || directory.isLocal(run.settings.model) ? 0 : usageCost(run.settings.model, run.stats);
        // One run without a known price makes the total unknown too.
        if (cost === null) return null;
        sum += cost;
      }
      return sum;
    },
  );
  return (
    <span data-testid="group-total-cost" className="ml-auto font-mono text-[11px] text-emerald-400">
      Costo totale {total === null ? UNKNOWN_PRICE_TEXT : formatCost(total)}
    </span>
  );
}


/** Beside a group's own button: stopping all its runs, and what they cost so far. */
export function GroupControls({ store, runIds, onStopAll }: { store: RunStore; runIds: readonly string[]; onStopAll(): void }) {
  return (
    <>
      <button
        type="button"
        className="inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800"
        onClick={onStopAll}
      >
        <Square size={12} />
        Interrompi tutti
      </button>
      <TotalCost store={store} runIds={runIds} />
    </>
  );
}

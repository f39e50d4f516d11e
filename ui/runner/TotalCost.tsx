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


import { useSyncExternalStore } from "react";
import { computeCost, formatCost } from "./models";
import type { RunStore } from "./runStore";

/** The cost of a group's finished runs so far. */
export function TotalCost({ store, runIds }: { store: RunStore; runIds: readonly string[] }) {
  const total = useSyncExternalStore(
    (listener) => {
      const offs = runIds.map((id) => store.subscribeRun(id, listener));
      return () => offs.forEach((off) => off());
    },
    () => {
      let sum = 0;
      for (const id of runIds) {
        const run = store.run(id);
        if (run?.stats) sum += computeCost(run.settings.model, run.stats.inputTokens, run.stats.outputTokens);
      }
      return sum;
    },
  );
  return (
    <span data-testid="group-total-cost" className="ml-auto font-mono text-[11px] text-emerald-400">
      Costo totale {formatCost(total)}
    </span>
  );
}


import { useEffect, useState, useSyncExternalStore } from "react";
import { onNextBeat } from "./beat";
import type { GroupKind, RunEntry, RunGroup, RunStore } from "./runStore";

/** One run of the store; the component re-renders when that run changes, and only then. */
export function useRunEntry(store: RunStore, id: string | undefined): RunEntry | undefined {
  return useSyncExternalStore(
    (listener) => (id === undefined ? () => {} : store.subscribeRun(id, listener)),
    () => (id === undefined ? undefined : store.run(id)),
  );
}

export function useRunGroup(store: RunStore, kind: GroupKind): RunGroup | undefined {
  return useSyncExternalStore(
    (listener) => store.subscribeGroups(listener),
    () => store.group(kind),
  );
}

/** The time while `running`, on the runner's beat; the last value otherwise. */
export function useClock(running: boolean, interval: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    setNow(Date.now());
    let cancel = () => {};
    const tick = () => {
      setNow(Date.now());
      cancel = onNextBeat(tick, interval);
    };
    cancel = onNextBeat(tick, interval);
    return () => cancel();
  }, [running, interval]);
  return now;
}

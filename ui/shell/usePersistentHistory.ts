import { useEffect, useState, type Dispatch, type SetStateAction } from "react";
import type { ExecutionRecord } from "../runner/types";
import { readStored } from "../common/usePersistentState";

/**
 * Stores `list`, dropping its oldest entries until the storage takes it.
 * A refused write changes nothing stored, so neither the history nor any
 * other setting is lost to a full storage; only what did not fit is left out.
 * Returns how many entries were stored.
 */
export function writeFittingList(storage: Pick<Storage, "setItem">, key: string, list: readonly unknown[]): number {
  let n = list.length;
  for (;;) {
    try {
      storage.setItem(key, JSON.stringify(n === list.length ? list : list.slice(0, n)));
      return n;
    } catch {
      if (n === 0) return 0;
      // Halving first finds a size that fits in a few tries; then one at a time keeps the most.
      n = n > 8 ? Math.floor(n / 2) : n - 1;
    }
  }
}

/** The run history as component state, newest first, stored as much as fits. */
export function usePersistentHistory(key: string): [ExecutionRecord[], Dispatch<SetStateAction<ExecutionRecord[]>>] {
  const [history, setHistory] = useState<ExecutionRecord[]>(() => {
    const stored = readStored<unknown>(key, []);
    return Array.isArray(stored) ? (stored as ExecutionRecord[]) : [];
  });
  useEffect(() => {
    try {
      writeFittingList(window.localStorage, key, history);
    } catch {
      // No storage at all: the history lives on in memory.
    }
  }, [key, history]);
  return [history, setHistory];
}

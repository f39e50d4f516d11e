import type { Text } from "@codemirror/state";
import { useCallback, useSyncExternalStore } from "react";
import type { DocumentStore } from "./documentStore";

/**
 * The store's document, as it was at most `paceMs` ago: a component showing
 * something derived from the text re-renders once per `paceMs` while typing
 * goes on, after the keystrokes' own frames, never once per key.
 */
export function useDocument(store: DocumentStore, paceMs: number): Text {
  const subscribe = useCallback(
    (notify: () => void) => {
      let timer: ReturnType<typeof setTimeout> | null = null;
      const stop = store.subscribe(() => {
        timer ??= setTimeout(() => {
          timer = null;
          notify();
        }, paceMs);
      });
      return () => {
        stop();
        if (timer !== null) clearTimeout(timer);
      };
    },
    [store, paceMs],
  );
  return useSyncExternalStore(subscribe, () => store.doc);
}

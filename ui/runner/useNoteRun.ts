import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { RunnerClient } from "./client";
import { fillNoteRun, readNoteRun, type NoteRun } from "./noteRun";
import { EMPTY_NOTE_RUN, type NoteRunData, type NoteRunStore } from "./noteRunData";
import { createTokenCounter, type TokenCount } from "./tokenCount";
import type { RunnerSettings } from "./types";

/** How long the note stays quiet before the runner reads it again. */
export const NOTE_READ_QUIET_MS = 250;

/** The open note as the runner sees it, read at the note's pace, not the keyboard's. */
export interface NoteSource {
  getText(): string;
  /** Calls `listener` after each change of the text; returns the unsubscribe. */
  subscribe(listener: () => void): () => void;
}

function sameRun(a: NoteRun | null, b: NoteRun): boolean {
  return (
    a !== null &&
    a.error === b.error &&
    a.body === b.body &&
    a.fromNote.join() === b.fromNote.join() &&
    a.variables.join() === b.variables.join() &&
    JSON.stringify(a.settings) === JSON.stringify(b.settings)
  );
}

export function useNoteRunData(store: NoteRunStore, path: string | null): NoteRunData {
  return useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => (path === null ? EMPTY_NOTE_RUN : store.get(path)),
  );
}

/**
 * The note's run as the panel shows it: its settings, variables and the
 * exact token count of what it would send. Reads the note only after a
 * quiet moment and re-renders only when what it shows changes.
 */
export function useNoteRun(options: {
  source: NoteSource;
  defaults: RunnerSettings;
  data: NoteRunData;
  client: Pick<RunnerClient, "countTokens" | "hasApiKey"> & Partial<Pick<RunnerClient, "canRun">>;
  /** Counting happens while the runner is on screen. */
  counting: boolean;
  /** A change asks for a new count (the settings dialog closed: a key may have been stored). */
  recount: number;
}): { run: NoteRun | null; count: TokenCount } {
  const { source, defaults, data, client, counting, recount } = options;
  const [run, setRun] = useState<NoteRun | null>(null);
  const [count, setCount] = useState<TokenCount>({ kind: "none" });
  const shown = useRef<NoteRun | null>(null);
  const [counter] = useState(() => createTokenCounter(client, setCount));
  useEffect(() => () => counter.dispose(), [counter]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const read = () => {
      timer = null;
      const next = readNoteRun(source.getText(), defaults);
      if (!sameRun(shown.current, next)) {
        shown.current = next;
        setRun(next);
      }
      if (!counting || next.error !== null || next.body.trim() === "") return counter.update(null);
      const filled = fillNoteRun(next, data.values);
      counter.update("error" in filled ? null : { prompt: filled.prompt, settings: filled.settings, messages: filled.messages });
    };
    read();
    const unsubscribe = source.subscribe(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(read, NOTE_READ_QUIET_MS);
    });
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, [source, defaults, data, counting, counter, recount]);

  return { run, count };
}

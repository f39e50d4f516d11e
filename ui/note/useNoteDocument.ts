import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { onBeforeClose } from "../bridge";
import { alertError } from "../bridge/errorText";
import type { DocumentStore } from "../editor/documentStore";
import type { NoteHistory } from "../history/noteHistory";
import { NoteController, type NoteState, type OpenedNote } from "./noteController";
import { createNoteHost } from "./noteHost";

export { NOT_PLAIN_TEXT_NOTICE, type DiskNotice, type OpenedNote } from "./noteController";

export interface NoteDocument extends NoteState {
  /** The editor's document: read it, subscribe to it; the editor writes it. */
  store: DocumentStore;
  /** Writes the open note now, even when unchanged; failures are shown. */
  save: () => Promise<void>;
  /**
   * Writes the open note's pending edit, if any, and settles once every
   * write asked for so far is done; rejects with the failure of that edit's
   * write. Before the vault changes: the host lets go of the old one then.
   */
  flush: () => Promise<void>;
  /** Shows the note as it is on disk now, dropping the unsaved edits. */
  reloadFromDisk: () => Promise<void>;
  /** Writes the editor's text over what is on disk now (or where the note was). */
  keepMine: () => Promise<void>;
  /**
   * Runs `move`, which renames or moves `from` (a note or a folder) to `to`.
   * When the open note is `from` or lies inside it, its pending edits are
   * written first and the editor then follows it to its new path. Rejects
   * with the failure of the save or of `move`; nothing moved then.
   */
  moveOpenNote: (from: string, to: string, move: () => Promise<void>) => Promise<void>;
  /**
   * Runs `remove`, which takes `path` (a note or a folder) away. When the
   * open note is `path` or lies inside it, its pending edits are written
   * first (so a failed removal loses nothing) and the note is closed after.
   */
  removeOpenNote: (path: string, remove: () => Promise<void>) => Promise<void>;
}

/** The open note's life cycle (see NoteController), following the app's chosen note. */
export function useNoteDocument(
  activePath: string | null,
  setActivePath: (path: string | null) => void,
  notify: (message: string) => void,
  /** Told of each save, and given the text a reload from disk replaces. */
  history?: Pick<NoteHistory, "saved" | "beforeReplace">,
  /** The chosen note, already read before the first render. */
  opened?: OpenedNote | null,
): NoteDocument {
  const latest = useRef({ setActivePath, notify, history });
  latest.current = { setActivePath, notify, history };
  const [controller] = useState(
    () =>
      new NoteController({
        host: createNoteHost(),
        navigate: (path) => latest.current.setActivePath(path),
        notify: (message) => latest.current.notify(message),
        alert: alertError,
        history: () => latest.current.history,
        opened: opened?.path === activePath ? opened : null,
      }),
  );

  useEffect(() => controller.attach(), [controller]);
  useEffect(() => controller.open(activePath), [controller, activePath]);
  // The host waits (briefly) for this before the window closes, and asks the
  // user when it answers false.
  useEffect(() => onBeforeClose(controller.beforeClose), [controller]);
  useEffect(() => {
    window.addEventListener("pagehide", controller.pageHidden);
    window.addEventListener("beforeunload", controller.pageHidden);
    return () => {
      window.removeEventListener("pagehide", controller.pageHidden);
      window.removeEventListener("beforeunload", controller.pageHidden);
    };
  }, [controller]);

  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  return useMemo(
    () => ({
      ...state,
      store: controller.store,
      save: controller.save,
      flush: controller.flush,
      reloadFromDisk: controller.reloadFromDisk,
      keepMine: controller.keepMine,
      moveOpenNote: controller.moveOpenNote,
      removeOpenNote: controller.removeOpenNote,
    }),
    [controller, state],
  );
}

import type { Text } from "@codemirror/state";
import { useCallback, useEffect, useRef, useState } from "react";
import { onBeforeClose } from "../bridge";
import { DocumentStore, sameText, textOf } from "../editor/documentStore";
import { alertError } from "./errorText";
import { NoteWriter } from "./noteWriter";
import { isInside, movedPath } from "./treeRows";
import { loadNote, writeNote } from "./vault";
import { welcomeDocument } from "./welcomeDocument";

export const NOT_PLAIN_TEXT_NOTICE =
  "Il file non è testo UTF-8: salvataggio automatico sospeso. Usa ⌘S per salvarlo comunque.";

export interface NoteDocument {
  /** The editor's document: read it, subscribe to it; the editor writes it. */
  store: DocumentStore;
  /** When any note was last saved. */
  savedAt: number | null;
  /** The note whose text is in the editor; it trails `activePath` while a note loads. */
  docPath: string | null;
  hasUnsaved: boolean;
  /** Writes the open note now, even when unchanged; failures are shown. */
  save: () => Promise<void>;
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

/** What a write puts on disk: the text, and the document it is the text of. */
interface Snapshot {
  text: string;
  doc: Text;
}

/**
 * The open note's load and save cycle. Edits are saved one second after the
 * last change, always to the note they were made in; leaving a note (another
 * note, another vault, closing the window) writes its pending edit first.
 * Typing reaches this only as a store notification: the unsaved marker
 * flips once, and the text is joined only when a save reads it.
 */
export function useNoteDocument(
  activePath: string | null,
  setActivePath: (path: string | null) => void,
  notify: (message: string) => void,
): NoteDocument {
  const [store] = useState(() => new DocumentStore(welcomeDocument));
  const [docPath, setDocPath] = useState<string | null>(null);
  const [savedAt, setSavedAt] = useState<number | null>(null);
  const [hasUnsaved, setHasUnsaved] = useState(false);

  // The open note for async callbacks. `saved` is the document last read or
  // written, or null when the file's text cannot be the editor's (CR line
  // breaks): then it counts as changed until written. `plain` is false for
  // a note whose bytes the text only approximates: it is written only on an
  // explicit save, never behind the user's back.
  const note = useRef({ path: null as string | null, saved: store.doc as Text | null, plain: true });
  const dirty = () => {
    const { path, saved } = note.current;
    return path !== null && (saved === null || !sameText(store.doc, saved));
  };
  const snapshot = (): Snapshot => ({ text: store.text(), doc: store.doc });

  const shownUnsaved = useRef(false);
  const showUnsaved = (value: boolean) => {
    if (shownUnsaved.current === value) return;
    shownUnsaved.current = value;
    setHasUnsaved(value);
  };

  const [writer] = useState(
    () =>
      new NoteWriter<Snapshot>((path, written) => writeNote(path, written.text), {
        saved(path, written) {
          setSavedAt(Date.now());
          if (note.current.path !== path) return;
          note.current.saved = written.doc;
          note.current.plain = true;
          showUnsaved(dirty());
        },
        autosaveFailed(e) {
          console.error("Errore salvataggio:", e);
        },
      }),
  );

  // Every change of the text, and the arrival of another document.
  const follow = useCallback(() => {
    const changed = dirty();
    showUnsaved(changed);
    const path = note.current.path;
    if (path !== null && changed && note.current.plain) writer.schedule(path, snapshot);
    else writer.cancel();
  }, [writer]);

  useEffect(() => store.subscribe(follow), [store, follow]);

  const show = useCallback(
    (path: string | null, content: string, plain: boolean) => {
      const doc = textOf(content);
      note.current = { path, saved: content.includes("\r") ? null : doc, plain };
      store.reset(doc);
      setDocPath(path);
    },
    [store, follow],
  );

  const loadGeneration = useRef(0);
  useEffect(() => {
    const mine = ++loadGeneration.current;
    if (activePath === note.current.path) return;
    const current = () => mine === loadGeneration.current;
    void (async () => {
      const leaving = note.current.path;
      if (leaving !== null && dirty() && note.current.plain) {
        try {
          await writer.saveNow(leaving, snapshot());
        } catch (e) {
          if (!current()) return;
          // Keep the unsaved note open rather than drop its edits.
          alertError("Errore salvataggio:", e);
          setActivePath(leaving);
          return;
        }
      }
      if (!current()) return;
      if (activePath === null) {
        show(null, welcomeDocument, true);
        return;
      }
      let loaded;
      try {
        loaded = await loadNote(activePath);
      } catch {
        if (current()) setActivePath(null);
        return;
      }
      if (!current()) return;
      // Typing into the old note while the new one was read.
      const stillLeaving = note.current.path;
      if (stillLeaving !== null && dirty() && note.current.plain) {
        writer.saveNow(stillLeaving, snapshot()).catch((e) => console.error("Errore salvataggio:", e));
      }
      show(activePath, loaded.text, loaded.isPlainText);
      if (!loaded.isPlainText) notify(NOT_PLAIN_TEXT_NOTICE);
    })();
    // Runs when the chosen note changes; everything else is read through refs.
  }, [activePath]);

  useEffect(() => () => writer.cancel(), [writer]);

  // The host waits (briefly) for this before the window closes.
  useEffect(
    () =>
      onBeforeClose(async () => {
        const path = note.current.path;
        if (path !== null && dirty() && note.current.plain) {
          await writer.saveNow(path, snapshot()).catch((e) => console.error("Errore salvataggio:", e));
        } else {
          await writer.idle();
        }
      }),
    [writer],
  );

  const save = useCallback(async () => {
    const path = note.current.path;
    if (path === null) return;
    try {
      await writer.saveNow(path, snapshot());
    } catch (e) {
      alertError("Errore salvataggio:", e);
    }
  }, [writer]);

  // Writes what is pending for the note inside `under`, then holds its
  // saves (path null) while `act` moves the file; typing goes on meanwhile
  // and is saved to wherever the note ends up.
  const withNoteAway = useCallback(
    async (under: string, act: () => Promise<void>, after: (path: string) => void) => {
      const path = note.current.path;
      if (path === null || !isInside(path, under)) return act();
      if (dirty() && note.current.plain) await writer.saveNow(path, snapshot());
      else await writer.idle();
      note.current.path = null;
      writer.cancel();
      try {
        await act();
      } catch (e) {
        if (note.current.path === null) note.current.path = path;
        follow();
        throw e;
      }
      after(path);
    },
    [writer, follow],
  );

  const moveOpenNote = useCallback(
    (from: string, to: string, move: () => Promise<void>) =>
      withNoteAway(from, move, (path) => {
        const next = movedPath(path, from, to);
        note.current.path = next;
        setDocPath(next);
        setActivePath(next);
        follow();
      }),
    [withNoteAway, follow, setActivePath],
  );

  const removeOpenNote = useCallback(
    (path: string, remove: () => Promise<void>) =>
      withNoteAway(path, remove, () => {
        show(null, welcomeDocument, true);
        setActivePath(null);
      }),
    [withNoteAway, show, setActivePath],
  );

  return { store, savedAt, docPath, hasUnsaved, save, moveOpenNote, removeOpenNote };
}

import { useCallback, useEffect, useRef, useState } from "react";
import { onBeforeClose } from "../bridge";
import { alertError } from "./errorText";
import { NoteWriter } from "./noteWriter";
import { loadNote, writeNote } from "./vault";
import { welcomeDocument } from "./welcomeDocument";

export const NOT_PLAIN_TEXT_NOTICE =
  "Il file non è testo UTF-8: salvataggio automatico sospeso. Usa ⌘S per salvarlo comunque.";

export interface NoteDocument {
  /** The editor's current text. */
  text: string;
  /** The text last read from or written to the open note. */
  savedText: string;
  /** When any note was last saved. */
  savedAt: number | null;
  /** The note whose text is in the editor; it trails `activePath` while a note loads. */
  docPath: string | null;
  /** Changes whenever another document (a note, or the welcome text) replaces the editor's. */
  docKey: number;
  hasUnsaved: boolean;
  /** An edit, or an outside replacement of the whole text. */
  setText: (text: string) => void;
  /** Writes the open note now, even when unchanged; failures are shown. */
  save: () => Promise<void>;
}

/**
 * The open note's load and save cycle. Edits are saved one second after the
 * last change, always to the note they were made in; leaving a note (another
 * note, another vault, closing the window) writes its pending edit first.
 */
export function useNoteDocument(
  activePath: string | null,
  setActivePath: (path: string | null) => void,
  notify: (message: string) => void,
): NoteDocument {
  const [text, setTextState] = useState(welcomeDocument);
  const [savedText, setSavedText] = useState(welcomeDocument);
  const [docPath, setDocPath] = useState<string | null>(null);
  const [docKey, setDocKey] = useState(0);
  const [savedAt, setSavedAt] = useState<number | null>(null);

  // The same facts for async callbacks, always current. `plain` is false for
  // a note whose bytes the text only approximates: it is written only on
  // an explicit save, never behind the user's back.
  const doc = useRef({ text: welcomeDocument, savedText: welcomeDocument, path: null as string | null, plain: true });
  const dirty = () => doc.current.path !== null && doc.current.text !== doc.current.savedText;

  const [writer] = useState(
    () =>
      new NoteWriter(writeNote, {
        saved(path, written) {
          setSavedAt(Date.now());
          if (doc.current.path !== path) return;
          doc.current.savedText = written;
          doc.current.plain = true;
          setSavedText(written);
        },
        autosaveFailed(e) {
          console.error("Errore salvataggio:", e);
        },
      }),
  );

  const setText = useCallback((next: string) => {
    doc.current.text = next;
    setTextState(next);
  }, []);

  const show = useCallback((path: string | null, content: string, plain: boolean) => {
    doc.current = { text: content, savedText: content, path, plain };
    setTextState(content);
    setSavedText(content);
    setDocPath(path);
    setDocKey((k) => k + 1);
  }, []);

  const loadGeneration = useRef(0);
  useEffect(() => {
    const mine = ++loadGeneration.current;
    if (activePath === doc.current.path) return;
    const current = () => mine === loadGeneration.current;
    void (async () => {
      const leaving = doc.current.path;
      if (leaving !== null && dirty() && doc.current.plain) {
        try {
          await writer.saveNow(leaving, doc.current.text);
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
      let note;
      try {
        note = await loadNote(activePath);
      } catch {
        if (current()) setActivePath(null);
        return;
      }
      if (!current()) return;
      // Typing into the old note while the new one was read.
      const stillLeaving = doc.current.path;
      if (stillLeaving !== null && dirty() && doc.current.plain) {
        writer.saveNow(stillLeaving, doc.current.text).catch((e) => console.error("Errore salvataggio:", e));
      }
      show(activePath, note.text, note.isPlainText);
      if (!note.isPlainText) notify(NOT_PLAIN_TEXT_NOTICE);
    })();
    // Runs when the chosen note changes; everything else is read through refs.
  }, [activePath]);

  useEffect(() => {
    if (docPath !== null && text !== savedText && doc.current.plain) writer.schedule(docPath, text);
    else writer.cancel();
  }, [text, savedText, docPath, writer]);

  useEffect(() => () => writer.cancel(), [writer]);

  // The host waits (briefly) for this before the window closes.
  useEffect(
    () =>
      onBeforeClose(async () => {
        const path = doc.current.path;
        if (path !== null && dirty() && doc.current.plain) {
          await writer.saveNow(path, doc.current.text).catch((e) => console.error("Errore salvataggio:", e));
        } else {
          await writer.idle();
        }
      }),
    [writer],
  );

  const save = useCallback(async () => {
    const path = doc.current.path;
    if (path === null) return;
    try {
      await writer.saveNow(path, doc.current.text);
    } catch (e) {
      alertError("Errore salvataggio:", e);
    }
  }, [writer]);

  return {
    text,
    savedText,
    savedAt,
    docPath,
    docKey,
    hasUnsaved: docPath !== null && text !== savedText,
    setText,
    save,
  };
}

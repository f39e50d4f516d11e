import type { Text } from "@codemirror/state";
import { useCallback, useEffect, useRef, useState } from "react";
import { fs, listen, onBeforeClose } from "../bridge";
import { DocumentStore, sameText, textOf } from "../editor/documentStore";
import { errorText } from "../bridge/errorText";
import type { NoteHistory } from "../history/noteHistory";
import { alertError } from "./errorText";
import { NoteWriter } from "./noteWriter";
import { isInside, movedPath } from "./treeRows";
import { loadNoteWithDigest, textSha256, writeNote } from "./vault";
import { welcomeDocument } from "./welcomeDocument";
import { markStartup } from "../common/startupMarks";

export const NOT_PLAIN_TEXT_NOTICE =
  "Il file non è testo UTF-8: salvataggio automatico sospeso. Usa ⌘S per salvarlo comunque.";

/** Why the note on disk and the one in the editor went apart, while the user has not chosen yet. */
export type DiskNotice = null | "changed" | "missing";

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
   * Writes the open note's pending edit, if any, and settles once every
   * write asked for so far is done; rejects with the failure of that edit's
   * write. Before the vault changes: the host lets go of the old one then.
   */
  flush: () => Promise<void>;
  /** Why the last save failed, until a save succeeds. */
  saveError: string | null;
  /** The open note cannot be written: the editor shows it read-only. */
  readOnly: boolean;
  diskNotice: DiskNotice;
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

/** What a write puts on disk: the text, and the document it is the text of. */
interface Snapshot {
  text: string;
  doc: Text;
  /** What the file must hold for the write to go ahead: unset, what the page last saw there; null, anything. */
  expect?: string | null;
  /** Set by the write: the digest of what it wrote. */
  written?: string;
}

interface OpenNote {
  path: string | null;
  // The document last read or written, or null when the file's text cannot
  // be the editor's (CR line breaks): then it counts as changed until written.
  saved: Text | null;
  // False for a note whose bytes the text only approximates: it is written
  // only on an explicit save, never behind the user's back.
  plain: boolean;
  // Digest of the bytes last read from or written to the file.
  sha: string | null;
  readOnly: boolean;
  notice: DiskNotice;
  // Digest of the changed file that raised the notice.
  noticeSha: string | null;
}

const CHANGE_SETTLE_MS = 200;

/**
 * The open note's load and save cycle. Edits are saved one second after the
 * last change, always to the note they were made in; leaving a note (another
 * note, another vault, closing the window, the page going away) writes its
 * pending edit first. Every write must find on disk what the page last read
 * or wrote there: another program's change is never overwritten unseen. The
 * note is watched; a change on disk is loaded when the editor is clean and
 * offered as a choice when it is not. Typing reaches this only as a store
 * notification: the unsaved marker flips once, and the text is joined only
 * when a save reads it.
 */
export function useNoteDocument(
  activePath: string | null,
  setActivePath: (path: string | null) => void,
  notify: (message: string) => void,
  /** Told of each save, and given the text a reload from disk replaces. */
  history?: Pick<NoteHistory, "saved" | "beforeReplace">,
): NoteDocument {
  const [store] = useState(() => new DocumentStore(welcomeDocument));
  const [docPath, setDocPath] = useState<string | null>(null);
  // When each note was last written in this session: leaving a note writes it, and that time is not the next note's.
  const [saveTimes, setSaveTimes] = useState<ReadonlyMap<string, number>>(() => new Map());
  const [hasUnsaved, setHasUnsaved] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [readOnly, setReadOnly] = useState(false);
  const [diskNotice, setDiskNotice] = useState<DiskNotice>(null);

  const note = useRef<OpenNote>({
    path: null,
    saved: store.doc,
    plain: true,
    sha: null,
    readOnly: false,
    notice: null,
    noticeSha: null,
  });
  const dirty = () => {
    const { path, saved } = note.current;
    return path !== null && (saved === null || !sameText(store.doc, saved));
  };
  // Whether an edit may be written without asking anyone.
  const writable = () => note.current.plain && !note.current.readOnly && note.current.notice === null;
  const snapshot = (): Snapshot => ({ text: store.text(), doc: store.doc });

  const shownUnsaved = useRef(false);
  const showUnsaved = (value: boolean) => {
    if (shownUnsaved.current === value) return;
    shownUnsaved.current = value;
    setHasUnsaved(value);
  };
  const setNotice = (notice: DiskNotice, sha: string | null = null) => {
    note.current.notice = notice;
    note.current.noticeSha = sha;
    setDiskNotice(notice);
  };
  const setNoteReadOnly = (value: boolean) => {
    note.current.readOnly = value;
    setReadOnly(value);
  };
  const notifyRef = useRef(notify);
  notifyRef.current = notify;
  const historyRef = useRef(history);
  historyRef.current = history;
  const reportFailure = (e: unknown, toast = true) => {
    const text = errorText(e);
    setSaveError(text);
    if (toast) notifyRef.current(`Salvataggio non riuscito: ${text}`);
  };

  const [writer] = useState(
    () =>
      new NoteWriter<Snapshot>(
        async (path, written) => {
          const current = note.current.path === path ? note.current.sha : null;
          const expect = written.expect === undefined ? current : written.expect;
          // Started before the write is asked for, so a write asked as the
          // page goes away is posted at once.
          const digest = textSha256(written.text);
          await writeNote(path, written.text, expect ?? undefined);
          written.written = await digest;
        },
        {
          saved(path, written) {
            setSaveTimes((times) => new Map(times).set(path, Date.now()));
            historyRef.current?.saved(path);
            if (note.current.path !== path) return;
            note.current.saved = written.doc;
            note.current.plain = true;
            note.current.sha = written.written ?? null;
            if (note.current.notice !== null) setNotice(null);
            setSaveError(null);
            showUnsaved(dirty());
          },
          autosaveFailed(e) {
            console.error("Errore salvataggio:", e);
            reportFailure(e);
          },
        },
      ),
  );

  // Every change of the text, and the arrival of another document.
  const follow = useCallback(() => {
    const changed = dirty();
    showUnsaved(changed);
    const path = note.current.path;
    if (path !== null && changed && writable()) writer.schedule(path, snapshot);
    else writer.cancel();
  }, [writer]);

  useEffect(() => store.subscribe(follow), [store, follow]);

  const show = useCallback(
    (path: string | null, content: string, plain: boolean, sha: string | null, isReadOnly: boolean) => {
      const doc = textOf(content);
      note.current = { path, saved: content.includes("\r") ? null : doc, plain, sha, readOnly: isReadOnly, notice: null, noticeSha: null };
      setReadOnly(isReadOnly);
      setDiskNotice(null);
      setSaveError(null);
      store.reset(doc);
      setDocPath(path);
    },
    [store, follow],
  );

  // The disk's text replaces the editor's, changing only what differs so the
  // caret stays near where it was.
  const takeDiskText = (content: string, plain: boolean, sha: string) => {
    const path = note.current.path;
    if (path !== null && store.text() !== content) historyRef.current?.beforeReplace(path, store.text(), "reload");
    if (content.includes("\r")) {
      show(note.current.path, content, plain, sha, note.current.readOnly);
      return;
    }
    note.current.saved = textOf(content);
    note.current.plain = plain;
    note.current.sha = sha;
    setNotice(null);
    setSaveError(null);
    store.patch(content);
    showUnsaved(dirty());
  };

  const loadGeneration = useRef(0);
  useEffect(() => {
    const mine = ++loadGeneration.current;
    if (activePath === note.current.path) return;
    const current = () => mine === loadGeneration.current;
    void (async () => {
      const leaving = note.current.path;
      if (leaving !== null && dirty() && writable()) {
        try {
          await writer.saveNow(leaving, snapshot());
        } catch (e) {
          if (!current()) return;
          // Keep the unsaved note open rather than drop its edits.
          reportFailure(e, false);
          alertError("Errore salvataggio:", e);
          setActivePath(leaving);
          return;
        }
      }
      if (!current()) return;
      if (activePath === null) {
        show(null, welcomeDocument, true, null, false);
        return;
      }
      let loaded;
      let info;
      try {
        [loaded, info] = await Promise.all([
          loadNoteWithDigest(activePath),
          fs.noteInfo(activePath).catch(() => ({ exists: true, readOnly: false })),
        ]);
      } catch {
        if (current()) setActivePath(null);
        return;
      }
      if (!current()) return;
      // Typing into the old note while the new one was read.
      const stillLeaving = note.current.path;
      if (stillLeaving !== null && dirty() && writable()) {
        writer.saveNow(stillLeaving, snapshot()).catch((e) => console.error("Errore salvataggio:", e));
      }
      show(activePath, loaded.text, loaded.isPlainText, loaded.sha256, info.readOnly);
      markStartup("note-loaded");
      if (!loaded.isPlainText) notify(NOT_PLAIN_TEXT_NOTICE);
    })();
    // Runs when the chosen note changes; everything else is read through refs.
  }, [activePath]);

  // What happened on disk to the open note, once it has settled and our own
  // writes are done: nothing new (our own save), a change, or the note gone.
  const checkDisk = useCallback(async () => {
    const path = note.current.path;
    if (path === null) return;
    await writer.idle();
    if (note.current.path !== path) return;
    let info;
    try {
      info = await fs.noteInfo(path);
    } catch {
      return;
    }
    if (note.current.path !== path) return;
    if (info.readOnly !== note.current.readOnly) setNoteReadOnly(info.readOnly);
    if (!info.exists) {
      if (note.current.notice !== "missing") setNotice("missing");
      writer.cancel();
      return;
    }
    let loaded;
    try {
      loaded = await loadNoteWithDigest(path);
    } catch {
      return;
    }
    if (note.current.path !== path) return;
    if (loaded.sha256 === note.current.sha) {
      // Back as it was (a rename undone): nothing to choose any more.
      if (note.current.notice !== null) {
        setNotice(null);
        follow();
      }
      return;
    }
    if (!dirty()) {
      takeDiskText(loaded.text, loaded.isPlainText, loaded.sha256);
      return;
    }
    writer.cancel();
    setNotice("changed", loaded.sha256);
  }, [writer, follow]);

  const checkDiskRef = useRef(checkDisk);
  checkDiskRef.current = checkDisk;
  const watchedPath = useRef<string | null>(null);
  useEffect(() => {
    watchedPath.current = docPath;
    if (docPath === null) {
      fs.unwatchNote().catch(() => {});
      return;
    }
    // A note removed before the watch began is told by no event: look once.
    // (A change of its text then is still caught by the check before writing.)
    fs.watchNote(docPath)
      .then(() => fs.noteInfo(docPath))
      .then((info) => {
        if (!info.exists && watchedPath.current === docPath) void checkDiskRef.current();
      })
      .catch((e) => console.error("Impossibile osservare la nota:", e));
  }, [docPath]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    let stop: (() => void) | null = null;
    let gone = false;
    listen<{ path: string }>(fs.NOTE_CHANGED_EVENT, (event) => {
      if (event.payload.path !== watchedPath.current) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void checkDisk();
      }, CHANGE_SETTLE_MS);
    })
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch((e) => console.error("Impossibile seguire le modifiche alla nota:", e));
    return () => {
      gone = true;
      if (timer !== null) clearTimeout(timer);
      stop?.();
    };
  }, [checkDisk]);

  useEffect(() => () => writer.cancel(), [writer]);

  // The host waits (briefly) for this before the window closes, and asks the
  // user when it answers false.
  useEffect(
    () =>
      onBeforeClose(async () => {
        const path = note.current.path;
        if (path === null || !dirty()) {
          await writer.idle();
          return true;
        }
        // Text that may not be written unasked is not written on the way out.
        if (!note.current.plain || note.current.readOnly) return false;
        try {
          await writer.saveNow(path, snapshot());
          return true;
        } catch (e) {
          console.error("Errore salvataggio:", e);
          reportFailure(e);
          return false;
        }
      }),
    [writer],
  );

  // Should the page itself go away, what is pending is posted to the host first.
  useEffect(() => {
    const flush = () => {
      const path = note.current.path;
      if (path !== null && dirty() && writable()) writer.saveNow(path, snapshot()).catch((e) => reportFailure(e, false));
    };
    window.addEventListener("pagehide", flush);
    window.addEventListener("beforeunload", flush);
    return () => {
      window.removeEventListener("pagehide", flush);
      window.removeEventListener("beforeunload", flush);
    };
  }, [writer]);

  const save = useCallback(async () => {
    const path = note.current.path;
    if (path === null) return;
    try {
      await writer.saveNow(path, snapshot());
    } catch (e) {
      reportFailure(e, false);
      alertError("Errore salvataggio:", e);
    }
  }, [writer]);

  const flush = useCallback(async () => {
    const path = note.current.path;
    if (path !== null && dirty() && writable()) {
      try {
        await writer.saveNow(path, snapshot());
      } catch (e) {
        reportFailure(e, false);
        throw e;
      }
    }
    await writer.idle();
  }, [writer]);

  const reloadFromDisk = useCallback(async () => {
    const path = note.current.path;
    if (path === null) return;
    writer.cancel();
    await writer.idle();
    try {
      const loaded = await loadNoteWithDigest(path);
      if (note.current.path === path) takeDiskText(loaded.text, loaded.isPlainText, loaded.sha256);
    } catch (e) {
      alertError("Impossibile rileggere la nota:", e);
    }
  }, [writer]);

  const keepMine = useCallback(async () => {
    const path = note.current.path;
    if (path === null) return;
    // Over the version the user was shown; a note that is gone is written anew.
    const expect = note.current.notice === "changed" ? note.current.noticeSha : null;
    try {
      await writer.saveNow(path, { ...snapshot(), expect });
    } catch (e) {
      reportFailure(e);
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
        setSaveTimes((times) => new Map([...times].map(([p, at]) => [isInside(p, from) ? movedPath(p, from, to) : p, at])));
        setDocPath(next);
        setActivePath(next);
        follow();
      }),
    [withNoteAway, follow, setActivePath],
  );

  const removeOpenNote = useCallback(
    (path: string, remove: () => Promise<void>) =>
      withNoteAway(path, remove, () => {
        show(null, welcomeDocument, true, null, false);
        setActivePath(null);
      }),
    [withNoteAway, show, setActivePath],
  );

  const savedAt = docPath === null ? null : (saveTimes.get(docPath) ?? null);
  return { store, savedAt, docPath, hasUnsaved, save, flush, saveError, readOnly, diskNotice, reloadFromDisk, keepMine, moveOpenNote, removeOpenNote };
}

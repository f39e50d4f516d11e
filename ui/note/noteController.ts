import type { Text } from "@codemirror/state";
import { errorText } from "../bridge/errorText";
import { DocumentStore, sameText, textOf } from "../editor/documentStore";
import type { NoteHistory } from "../history/noteHistory";
import { isInside, movedPath } from "../vault/treeRows";
import type { LoadedNote, NoteHost } from "./noteHost";
import { NoteWriter } from "./noteWriter";
import { welcomeDocument } from "./welcomeDocument";
import { markStartup } from "../common/startupMarks";

export const NOT_PLAIN_TEXT_NOTICE =
  "Il file non è testo UTF-8: salvataggio automatico sospeso. Usa ⌘S per salvarlo comunque.";

/** Why the note on disk and the one in the editor went apart, while the user has not chosen yet. */
export type DiskNotice = null | "changed" | "missing";

/** What the interface shows of the open note; a new object whenever any of it changes. */
export interface NoteState {
  /** The note whose text is in the editor; it trails the chosen note while that one loads. */
  docPath: string | null;
  /** When the open note was last saved in this session. */
  savedAt: number | null;
  hasUnsaved: boolean;
  /** Why the last save failed, until a save succeeds. */
  saveError: string | null;
  /** The open note cannot be written: the editor shows it read-only. */
  readOnly: boolean;
  diskNotice: DiskNotice;
}

export interface NoteControllerOptions {
  host: NoteHost;
  /** Asks the app to choose this note (or none); the choice comes back through `open`. */
  navigate(path: string | null): void;
  /** A passing message (a toast). */
  notify(message: string): void;
  /** A failure the user has to acknowledge. */
  alert(heading: string, error: unknown): void;
  /** Told of each save, and given the text a reload from disk replaces. */
  history?: () => Pick<NoteHistory, "saved" | "beforeReplace"> | undefined;
  store?: DocumentStore;
  /** The note the app starts with, read before the first render: shown at once, never loaded again. */
  opened?: OpenedNote | null;
  now?: () => number;
  autosaveMs?: number;
  /** How long a change on disk must be quiet before it is looked at. */
  settleMs?: number;
}

/** A note read ahead of the controller (at start, before the first render). */
export interface OpenedNote {
  path: string;
  loaded: LoadedNote;
  readOnly: boolean;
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

function noteName(path: string): string {
  return path.split(/[\\/]/).pop() || path;
}

/**
 * The open note's load and save cycle. Edits are saved a second after the
 * last change, always to the note they were made in; leaving a note (another
 * note, another vault, closing the window, the page going away) writes its
 * pending edit first. Every write must find on disk what the page last read
 * or wrote there: another program's change is never overwritten unseen. The
 * note is watched; a change on disk is loaded when the editor is clean and
 * offered as a choice when it is not. Typing reaches this only as a store
 * notification: the unsaved marker flips once, and the text is joined only
 * when a save reads it.
 */
export class NoteController {
  readonly store: DocumentStore;
  private note: OpenNote;
  private docPath: string | null = null;
  // When each note was last written in this session: leaving a note writes it, and that time is not the next note's.
  private readonly saveTimes = new Map<string, number>();
  private hasUnsaved = false;
  private saveError: string | null = null;
  private state: NoteState;
  private readonly listeners = new Set<() => void>();
  private readonly writer: NoteWriter<Snapshot>;
  private loadGeneration = 0;
  private settleTimer: ReturnType<typeof setTimeout> | null = null;
  private detachAll: (() => void) | null = null;
  // The note the controller started with, until attach watches it and tells what it must.
  private unannounced: OpenedNote | null;

  constructor(private readonly options: NoteControllerOptions) {
    this.store = options.store ?? new DocumentStore(welcomeDocument);
    this.note = { path: null, saved: this.store.doc, plain: true, sha: null, readOnly: false, notice: null, noticeSha: null };
    this.unannounced = options.opened ?? null;
    if (this.unannounced) {
      const { path, loaded, readOnly } = this.unannounced;
      this.takeNote(path, loaded.text, loaded.isPlainText, loaded.sha256, readOnly);
      this.docPath = path;
    }
    this.state = this.currentState();
    this.writer = new NoteWriter<Snapshot>(
      async (path, written) => {
        const current = this.note.path === path ? this.note.sha : null;
        const expect = written.expect === undefined ? current : written.expect;
        written.written = await options.host.write(path, written.text, expect ?? undefined);
      },
      {
        saved: (path, written) => this.saved(path, written),
        autosaveFailed: (e) => {
          console.error("Errore salvataggio:", e);
          this.reportFailure(e);
        },
      },
      options.autosaveMs,
    );
  }

  // The store for useSyncExternalStore: stable functions, a snapshot that
  // changes only with what it shows.
  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getSnapshot = (): NoteState => this.state;

  /** Follows the editor's text and the disk; returns the way to stop. */
  attach(): () => void {
    this.detachAll?.();
    let gone = false;
    let stopListening: (() => void) | null = null;
    const stopFollowing = this.store.subscribe(this.follow);
    this.options.host
      .onChanged((path) => this.diskChanged(path))
      .then((unlisten) => {
        if (gone) unlisten();
        else stopListening = unlisten;
      })
      .catch((e) => console.error("Impossibile seguire le modifiche alla nota:", e));
    if (this.docPath === null) this.options.host.unwatch().catch(() => {});
    const first = this.unannounced;
    if (first !== null && this.docPath === first.path) {
      this.unannounced = null;
      this.watch(first.path);
      markStartup("note-loaded");
      if (!first.loaded.isPlainText) this.options.notify(NOT_PLAIN_TEXT_NOTICE);
    }
    const detach = () => {
      gone = true;
      stopFollowing();
      stopListening?.();
      if (this.settleTimer !== null) clearTimeout(this.settleTimer);
      this.settleTimer = null;
      this.writer.cancel();
      if (this.detachAll === detach) this.detachAll = null;
    };
    this.detachAll = detach;
    return detach;
  }

  /** The app chose `path` (null: none): the note being left is written first, then this one shown. */
  readonly open = (path: string | null): void => {
    const mine = ++this.loadGeneration;
    if (path === this.note.path) return;
    void this.load(path, () => mine === this.loadGeneration);
  };

  /** Writes the open note now, even when unchanged; failures are shown. */
  readonly save = async (): Promise<void> => {
    const path = this.note.path;
    if (path === null) return;
    try {
      await this.writer.saveNow(path, this.snapshot());
    } catch (e) {
      this.reportFailure(e, false);
      this.options.alert("Errore salvataggio:", e);
    }
  };

  /** Writes the pending edit, if any, and settles once every write asked for so far is done. */
  readonly flush = async (): Promise<void> => {
    const path = this.note.path;
    if (path !== null && this.dirty() && this.writable()) {
      try {
        await this.writer.saveNow(path, this.snapshot());
      } catch (e) {
        this.reportFailure(e, false);
        throw e;
      }
    }
    await this.writer.idle();
  };

  /** Shows the note as it is on disk now, dropping the unsaved edits. */
  readonly reloadFromDisk = async (): Promise<void> => {
    const path = this.note.path;
    if (path === null) return;
    this.writer.cancel();
    await this.writer.idle();
    try {
      const loaded = await this.options.host.load(path);
      if (this.note.path === path) this.takeDiskText(loaded);
    } catch (e) {
      this.options.alert("Impossibile rileggere la nota:", e);
    }
  };

  /** Writes the editor's text over what is on disk now (or where the note was). */
  readonly keepMine = async (): Promise<void> => {
    const path = this.note.path;
    if (path === null) return;
    // Over the version the user was shown; a note that is gone is written anew.
    const expect = this.note.notice === "changed" ? this.note.noticeSha : null;
    try {
      await this.writer.saveNow(path, { ...this.snapshot(), expect });
    } catch (e) {
      this.reportFailure(e);
    }
  };

  /** Whether the window may close: the pending edit is written first; false asks the user. */
  readonly beforeClose = async (): Promise<boolean> => {
    const path = this.note.path;
    if (path === null || !this.dirty()) {
      await this.writer.idle();
      return true;
    }
    // Text that may not be written unasked is not written on the way out.
    if (!this.note.plain || this.note.readOnly) return false;
    try {
      await this.writer.saveNow(path, this.snapshot());
      return true;
    } catch (e) {
      console.error("Errore salvataggio:", e);
      this.reportFailure(e);
      return false;
    }
  };

  /** The page is going away: what is pending is posted to the host at once. */
  readonly pageHidden = (): void => {
    const path = this.note.path;
    if (path !== null && this.dirty() && this.writable())
      this.writer.saveNow(path, this.snapshot()).catch((e) => this.reportFailure(e, false));
  };

  /**
   * Runs `move`, which renames or moves `from` (a note or a folder) to `to`.
   * When the open note is `from` or lies inside it, its pending edits are
   * written first and the editor then follows it to its new path.
   */
  readonly moveOpenNote = (from: string, to: string, move: () => Promise<void>): Promise<void> =>
    this.withNoteAway(from, move, (path) => {
      const next = movedPath(path, from, to);
      this.note.path = next;
      const times = [...this.saveTimes];
      this.saveTimes.clear();
      for (const [p, at] of times) this.saveTimes.set(isInside(p, from) ? movedPath(p, from, to) : p, at);
      this.setDocPath(next);
      this.options.navigate(next);
      this.follow();
    });

  /**
   * Runs `remove`, which takes `path` (a note or a folder) away. When the
   * open note is `path` or lies inside it, its pending edits are written
   * first (so a failed removal loses nothing) and the note is closed after.
   */
  readonly removeOpenNote = (path: string, remove: () => Promise<void>): Promise<void> =>
    this.withNoteAway(path, remove, () => {
      this.show(null, welcomeDocument, true, null, false);
      this.options.navigate(null);
    });

  private dirty(): boolean {
    const { path, saved } = this.note;
    return path !== null && (saved === null || !sameText(this.store.doc, saved));
  }

  // Whether an edit may be written without asking anyone.
  private writable(): boolean {
    return this.note.plain && !this.note.readOnly && this.note.notice === null;
  }

  private snapshot(): Snapshot {
    return { text: this.store.text(), doc: this.store.doc };
  }

  // Every change of the text, and the arrival of another document.
  private readonly follow = (): void => {
    const changed = this.dirty();
    this.setUnsaved(changed);
    const path = this.note.path;
    if (path !== null && changed && this.writable()) this.writer.schedule(path, () => this.snapshot());
    else this.writer.cancel();
  };

  private currentState(): NoteState {
    return {
      docPath: this.docPath,
      savedAt: this.docPath === null ? null : (this.saveTimes.get(this.docPath) ?? null),
      hasUnsaved: this.hasUnsaved,
      saveError: this.saveError,
      readOnly: this.note.readOnly,
      diskNotice: this.note.notice,
    };
  }

  private publish(): void {
    const next = this.currentState();
    const prev = this.state;
    const same = (Object.keys(next) as (keyof NoteState)[]).every((key) => next[key] === prev[key]);
    if (same) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }

  private setUnsaved(value: boolean): void {
    if (this.hasUnsaved === value) return;
    this.hasUnsaved = value;
    this.publish();
  }

  private setNotice(notice: DiskNotice, sha: string | null = null): void {
    this.note.notice = notice;
    this.note.noticeSha = sha;
    this.publish();
  }

  private reportFailure(e: unknown, toast = true): void {
    const text = errorText(e);
    this.saveError = text;
    this.publish();
    if (toast) this.options.notify(`Salvataggio non riuscito: ${text}`);
  }

  private saved(path: string, written: Snapshot): void {
    this.saveTimes.set(path, (this.options.now ?? Date.now)());
    this.options.history?.()?.saved(path);
    if (this.note.path === path) {
      this.note.saved = written.doc;
      this.note.plain = true;
      this.note.sha = written.written ?? null;
      this.note.notice = null;
      this.note.noticeSha = null;
      this.saveError = null;
      this.hasUnsaved = this.dirty();
    }
    this.publish();
  }

  private show(path: string | null, content: string, plain: boolean, sha: string | null, readOnly: boolean): void {
    this.takeNote(path, content, plain, sha, readOnly);
    this.publish();
    this.setDocPath(path);
  }

  private takeNote(path: string | null, content: string, plain: boolean, sha: string | null, readOnly: boolean): void {
    const doc = textOf(content);
    this.note = { path, saved: content.includes("\r") ? null : doc, plain, sha, readOnly, notice: null, noticeSha: null };
    this.saveError = null;
    this.store.reset(doc);
  }

  // The disk's text replaces the editor's, changing only what differs so the
  // caret stays near where it was.
  private takeDiskText(loaded: LoadedNote): void {
    const { text, isPlainText, sha256 } = loaded;
    const path = this.note.path;
    if (path !== null && this.store.text() !== text) this.options.history?.()?.beforeReplace(path, this.store.text(), "reload");
    if (text.includes("\r")) {
      this.show(path, text, isPlainText, sha256, this.note.readOnly);
      return;
    }
    this.note.saved = textOf(text);
    this.note.plain = isPlainText;
    this.note.sha = sha256;
    this.note.notice = null;
    this.note.noticeSha = null;
    this.saveError = null;
    this.store.patch(text);
    this.hasUnsaved = this.dirty();
    this.publish();
  }

  private async load(target: string | null, current: () => boolean): Promise<void> {
    const { host } = this.options;
    const leaving = this.note.path;
    if (leaving !== null && this.dirty() && this.writable()) {
      try {
        await this.writer.saveNow(leaving, this.snapshot());
      } catch (e) {
        if (!current()) return;
        // Keep the unsaved note open rather than drop its edits.
        this.reportFailure(e, false);
        this.options.alert("Errore salvataggio:", e);
        this.options.navigate(leaving);
        return;
      }
    }
    if (!current()) return;
    if (target === null) {
      this.show(null, welcomeDocument, true, null, false);
      return;
    }
    const info = host.info(target).catch(() => null);
    let loaded: LoadedNote;
    try {
      loaded = await host.load(target);
    } catch (e) {
      if (!current()) return;
      // The host's reason names the file and what went wrong with it.
      this.options.notify(`La nota «${noteName(target)}» non si apre: ${errorText(e)}`);
      // The note in the editor stays, saving as before: an empty editor in
      // its place could be saved over the file that failed to load.
      this.options.navigate(this.note.path);
      return;
    }
    const readOnly = (await info)?.readOnly ?? false;
    if (!current()) return;
    // Typing into the old note while the new one was read.
    const stillLeaving = this.note.path;
    if (stillLeaving !== null && this.dirty() && this.writable()) {
      this.writer.saveNow(stillLeaving, this.snapshot()).catch((e) => console.error("Errore salvataggio:", e));
    }
    this.show(target, loaded.text, loaded.isPlainText, loaded.sha256, readOnly);
    markStartup("note-loaded");
    if (!loaded.isPlainText) this.options.notify(NOT_PLAIN_TEXT_NOTICE);
  }

  private setDocPath(path: string | null): void {
    if (path === this.docPath) return;
    this.docPath = path;
    this.publish();
    const { host } = this.options;
    if (path === null) {
      host.unwatch().catch(() => {});
      return;
    }
    this.watch(path);
  }

  private watch(path: string): void {
    const { host } = this.options;
    // A note removed before the watch began is told by no event: look once.
    // (A change of its text then is still caught by the check before writing.)
    host
      .watch(path)
      .then(() => host.info(path))
      .then((info) => {
        if (!info.exists && this.docPath === path) void this.checkDisk();
      })
      .catch((e) => console.error("Impossibile osservare la nota:", e));
  }

  private diskChanged(path: string): void {
    if (path !== this.docPath) return;
    if (this.settleTimer !== null) clearTimeout(this.settleTimer);
    this.settleTimer = setTimeout(() => {
      this.settleTimer = null;
      void this.checkDisk();
    }, this.options.settleMs ?? 200);
  }

  // What happened on disk to the open note, once it has settled and our own
  // writes are done: nothing new (our own save), a change, or the note gone.
  private async checkDisk(): Promise<void> {
    const { host } = this.options;
    const path = this.note.path;
    if (path === null) return;
    await this.writer.idle();
    if (this.note.path !== path) return;
    let info;
    try {
      info = await host.info(path);
    } catch {
      return;
    }
    if (this.note.path !== path) return;
    if (info.readOnly !== this.note.readOnly) {
      this.note.readOnly = info.readOnly;
      this.publish();
    }
    if (!info.exists) {
      if (this.note.notice !== "missing") this.setNotice("missing");
      this.writer.cancel();
      return;
    }
    let loaded;
    try {
      loaded = await host.load(path);
    } catch {
      return;
    }
    if (this.note.path !== path) return;
    if (loaded.sha256 === this.note.sha) {
      // Back as it was (a rename undone): nothing to choose any more.
      if (this.note.notice !== null) {
        this.setNotice(null);
        this.follow();
      }
      return;
    }
    if (!this.dirty()) {
      this.takeDiskText(loaded);
      return;
    }
    this.writer.cancel();
    this.setNotice("changed", loaded.sha256);
  }

  // Writes what is pending for the note inside `under`, then holds its
  // saves (path null) while `act` moves the file; typing goes on meanwhile
  // and is saved to wherever the note ends up.
  private async withNoteAway(under: string, act: () => Promise<void>, after: (path: string) => void): Promise<void> {
    const path = this.note.path;
    if (path === null || !isInside(path, under)) return act();
    if (this.dirty() && this.note.plain) await this.writer.saveNow(path, this.snapshot());
    else await this.writer.idle();
    this.note.path = null;
    this.writer.cancel();
    try {
      await act();
    } catch (e) {
      if (this.note.path === null) this.note.path = path;
      this.follow();
      throw e;
    }
    after(path);
  }
}

import { fs, listen } from "../bridge";
import type { NoteInfo } from "../bridge/fs";
import { loadNoteWithDigest, writeNote, type NoteContent } from "../vault/vault";

export type { NoteInfo };

/** A note as read: its text, and the digest a later write must still find there. */
export type LoadedNote = NoteContent & { sha256: string };

/** What the note's life cycle asks of the host; tests hand in a fake one. */
export interface NoteHost {
  load(path: string): Promise<LoadedNote>;
  info(path: string): Promise<NoteInfo>;
  /**
   * Writes the whole note, refused unless the file holds what `expectedSha256`
   * names (when given); settles with the digest of what was written.
   */
  write(path: string, text: string, expectedSha256?: string): Promise<string>;
  /** Watches this one note instead of the one watched before. */
  watch(path: string): Promise<void>;
  unwatch(): Promise<void>;
  /** Tells of each change on disk to the watched note; settles with the way to stop. */
  onChanged(handler: (path: string) => void): Promise<() => void>;
}

export function createNoteHost(): NoteHost {
  return {
    load: loadNoteWithDigest,
    info: fs.noteInfo,
    write: writeNote,
    watch: fs.watchNote,
    unwatch: fs.unwatchNote,
    onChanged: (handler) => listen<{ path: string }>(fs.NOTE_CHANGED_EVENT, (event) => handler(event.payload.path)),
  };
}

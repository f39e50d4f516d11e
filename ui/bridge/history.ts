import { invoke } from "./runtime";

/** One kept version of a note, as the host lists it. */
export interface HistoryVersion {
  /** Numbers the note's versions, never reused. */
  n: number;
  /** Milliseconds since the epoch. */
  at: number;
  /** Code points. */
  chars: number;
  bytes: number;
  /** Why it was taken: "session", "save", "replace", "reload", "restore", "delete". */
  reason: string;
}

export interface NoteHistoryList {
  /** Null when the note has no history. */
  noteId: string | null;
  path: string | null;
  deletedAt: number | null;
  /** Newest first. */
  versions: HistoryVersion[];
}

export interface DeletedNote {
  noteId: string;
  path: string;
  deletedAt: number;
  versions: number;
  lastAt: number;
}

export type SnapshotReason = "replace" | "reload" | "restore";

/** The note was just saved: the host keeps it as a version when one is due. */
export function saved(path: string): Promise<{ recorded: boolean }> {
  return invoke("history_saved", { path });
}

/** Keeps `text`, which is about to be replaced in the editor. */
export function snapshot(path: string, text: string, reason: SnapshotReason): Promise<{ recorded: boolean }> {
  return invoke("history_snapshot", { path, text, reason });
}

export function list(of: { path: string } | { noteId: string }): Promise<NoteHistoryList> {
  return invoke("history_list", { ...of });
}

export async function read(noteId: string, n: number): Promise<string> {
  const { text } = await invoke<{ text: string }>("history_read", { noteId, n });
  return text;
}

/** A note or folder was renamed or moved in the app. */
export function moved(from: string, to: string): Promise<void> {
  return invoke("history_moved", { from, to });
}

/** Before a note or folder is deleted: each note there is kept as it is on disk. */
export function keep(path: string): Promise<{ kept: number }> {
  return invoke("history_keep", { path });
}

/** A note or folder was deleted in the app; its histories stay. */
export function deleted(path: string): Promise<void> {
  return invoke("history_deleted", { path });
}

/** Deleted notes that were at or below `folder`, newest deletion first. */
export function deletedList(folder: string): Promise<DeletedNote[]> {
  return invoke("history_deleted_list", { folder });
}

/** A deleted note is back on disk at `path`. */
export function revive(noteId: string, path: string): Promise<void> {
  return invoke("history_revive", { noteId, path });
}

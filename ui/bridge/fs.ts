import { invoke, invokeBytes } from "./runtime";

export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export function readDir(path: string): Promise<DirEntry[]> {
  return invoke("fs_read_dir", { path });
}

/** The file's raw bytes; decoding is the caller's business. */
export function readTextFile(path: string): Promise<Uint8Array> {
  return invoke("fs_read_text_file", { path });
}

/** A note's raw bytes, and the SHA-256 (hex) of them that its first write must find on disk. */
export async function readNote(path: string): Promise<{ bytes: Uint8Array; sha256: string }> {
  const { bytes, about } = await invokeBytes<{ sha256?: unknown } | null>("fs_read_note", { path });
  if (typeof about?.sha256 !== "string") throw "Risposta inattesa dal sistema: manca l'impronta della nota";
  return { bytes, sha256: about.sha256 };
}

export interface WriteOptions {
  /**
   * SHA-256 (hex) of what the caller last read or wrote at `path`: the host
   * refuses the write when the file holds anything else, or is gone.
   */
  expectedSha256?: string;
}

export interface WrittenFile {
  /** SHA-256 (hex) of the bytes written, hashed by the host beside the write. */
  sha256: string;
}

/**
 * Creates or replaces the whole file with the UTF-8 form of `text`. Read-only
 * files are refused. A host without the digest answers null.
 */
export function writeTextFile(path: string, text: string, options?: WriteOptions): Promise<WrittenFile | null> {
  const data = text.toWellFormed ? text.toWellFormed() : text;
  return invoke("fs_write_text_file", options ? { path, data, options } : { path, data });
}

export interface NoteInfo {
  exists: boolean;
  /** The user may not change the file (no write bits, no access, immutable, read-only disk). */
  readOnly: boolean;
}

export function noteInfo(path: string): Promise<NoteInfo> {
  return invoke("fs_note_info", { path });
}

/** Watches this one file (instead of the one watched before): "fs:note-changed" {path} reports changes. */
export function watchNote(path: string): Promise<void> {
  return invoke("fs_watch", { path });
}

export function unwatchNote(): Promise<void> {
  return invoke("fs_unwatch", {});
}

export const NOTE_CHANGED_EVENT = "fs:note-changed";

export function exists(path: string): Promise<boolean> {
  return invoke("fs_exists", { path });
}

export function mkdir(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke("fs_mkdir", { path, options });
}

export function remove(path: string, options: { recursive?: boolean } = {}): Promise<void> {
  return invoke("fs_remove", { path, options });
}

export function rename(oldPath: string, newPath: string): Promise<void> {
  return invoke("fs_rename", { oldPath, newPath });
}

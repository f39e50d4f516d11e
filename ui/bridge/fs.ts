import { invoke } from "./runtime";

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

/** Creates or replaces the whole file with the UTF-8 form of `text`. */
export function writeTextFile(path: string, text: string): Promise<void> {
  return invoke("fs_write_text_file", { path, data: text.toWellFormed ? text.toWellFormed() : text });
}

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

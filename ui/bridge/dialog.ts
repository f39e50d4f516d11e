import { invoke } from "./runtime";

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The chosen path(s), or null when the user cancels. */
export function open(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke("dialog_open", { options });
}

export function save(options: SaveDialogOptions): Promise<string | null> {
  return invoke("dialog_save", { options });
}

export function message(text: string, options: { title?: string; kind?: "info" | "warning" | "error" } = {}): Promise<void> {
  return invoke("dialog_message", { message: text, ...options });
}

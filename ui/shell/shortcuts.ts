export type GlobalShortcut = "save" | "palette" | "run" | "settings";

const byKey: Record<string, GlobalShortcut> = { s: "save", k: "palette", r: "run", ",": "settings" };

/**
 * The window-wide command a key press asks for. Ctrl and ⌘ count alike; the
 * key must match exactly, so Shift or Caps Lock (upper-case letters) do not.
 */
export function matchShortcut(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey">): GlobalShortcut | null {
  if (!e.ctrlKey && !e.metaKey) return null;
  return Object.hasOwn(byKey, e.key) ? byKey[e.key] : null;
}

export type VaultShortcut = "quickOpen" | "search";

/** Ctrl/⌘+P opens quick open, Ctrl/⌘+Shift+F the search across the vault. */
export function matchVaultShortcut(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): VaultShortcut | null {
  if ((!e.ctrlKey && !e.metaKey) || e.altKey) return null;
  if (!e.shiftKey && e.key === "p") return "quickOpen";
  if (e.shiftKey && (e.key === "F" || e.key === "f")) return "search";
  return null;
}

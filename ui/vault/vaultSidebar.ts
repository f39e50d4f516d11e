/** The vault folder's own name: its last non-empty path segment. */
export function vaultDisplayName(vaultPath: string | null): string | null {
  if (vaultPath === null) return null;
  const segments = vaultPath.split(/[\\/]/).filter((s) => s !== "");
  return segments.length > 0 ? segments[segments.length - 1] : vaultPath;
}

/** A note row's label: the file name without a lower-case ".md". */
export function noteLabel(name: string): string {
  return name.endsWith(".md") ? name.slice(0, -3) : name;
}

/** Left padding of a tree row; notes sit one chevron further in than folders. */
export function rowIndent(depth: number, isNote: boolean): number {
  return 8 + 12 * depth + (isNote ? 14 : 0);
}

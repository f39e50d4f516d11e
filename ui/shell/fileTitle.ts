/** A note path's title: its last segment without a lower-case ".md"; null when nothing is left. */
export function fileTitle(path: string | null): string | null {
  if (path === null) return null;
  const segments = path.split(/[\\/]/);
  const last = segments[segments.length - 1];
  const title = last.endsWith(".md") ? last.slice(0, -3) : last;
  return title === "" ? null : title;
}

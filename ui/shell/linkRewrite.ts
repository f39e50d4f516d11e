// The links of one note after notes were renamed or moved: each link that
// reached a moved note is written so that it reaches it at its new place,
// as briefly as the new tree allows; every other link stays as written.

import { relativeAddress, resolveRelative, type LinkIndex } from "../common/linkIndex";
import { findNoteLinks } from "../common/wikiLinks";

export interface LinkMove {
  /** The tree before the move, and after it. */
  before: LinkIndex;
  after: LinkIndex;
  /** The new path of a note that moved, or null for one that did not. */
  moved: (path: string) => string | null;
}

/**
 * `text`, the note that was at `oldPath` and is now at `newPath`, with its
 * links to moved notes written anew, and how many links changed. A relative
 * Markdown link of a note that moved itself is rewritten too, so it still
 * reaches the same note.
 */
export function rewriteLinks(text: string, oldPath: string, newPath: string, move: LinkMove): { text: string; count: number } {
  let out = "";
  let at = 0;
  let count = 0;
  for (const link of findNoteLinks(text)) {
    let replacement: string | null = null;
    if (link.kind === "wiki") {
      if (link.target === "") continue;
      const reached = move.before.resolve(link.target, oldPath);
      const to = reached === null ? null : move.moved(reached);
      if (to === null || move.after.resolve(link.target, newPath) === to) continue;
      replacement = move.after.targetFor(to, newPath);
      // Written with its extension, it keeps it.
      if (/\.(md|markdown|txt)$/i.test(link.target)) replacement += to.slice(to.lastIndexOf("."));
    } else {
      const reached = resolveRelative(oldPath, link.target);
      if (reached === null || !move.before.has(reached)) continue;
      const to = move.moved(reached) ?? reached;
      if (resolveRelative(newPath, link.target) === to) continue;
      replacement = relativeAddress(newPath, to);
    }
    out += text.slice(at, link.targetFrom) + replacement;
    at = link.targetTo;
    count++;
  }
  return count === 0 ? { text, count } : { text: out + text.slice(at), count };
}

import { lastAtMost, type LinePane } from "../common/scrollLines";
import type { PreviewSession } from "./previewSession";

/**
 * The live preview as a pane that scrolls by lines of the note. The session
 * knows the line each element of the content starts on; a line between two
 * starts lies that far between their tops. Only the few elements a binary
 * search visits are measured. A line in the part of a long note not read
 * yet lies in its stand-in, and going there asks for it to be read.
 */
export function previewLinePane(session: PreviewSession, scroller: HTMLElement, content: HTMLElement): LinePane {
  /** The laid-out elements and their lines, or null while the two do not match. */
  const layout = () => {
    const { lines, end } = session.sourceLines();
    const children = content.children;
    if (lines.length === 0 || children.length < lines.length) return null;
    const paneTop = scroller.getBoundingClientRect().top - scroller.scrollTop;
    const top = (i: number) => children[i].getBoundingClientRect().top - paneTop;
    const bottom = (i: number) => children[i].getBoundingClientRect().bottom - paneTop;
    /** Where the stretch of element `i` ends: the next one's top, or its own bottom. */
    const next = (i: number) => (i + 1 < lines.length ? { top: top(i + 1), line: lines[i + 1] } : { top: bottom(i), line: end });
    // The reading line sits as far below the top edge as the first element does at the start.
    return { lines, top, next, pad: top(0) };
  };
  return {
    scroller,
    inputTarget: scroller,
    content,
    lineAtTop() {
      const at = layout();
      if (!at) return null;
      const y = scroller.scrollTop + at.pad;
      const i = lastAtMost(at.lines.length, y, at.top);
      if (i < 0) return at.lines[0];
      const from = at.top(i);
      const next = at.next(i);
      const fraction = next.top > from ? Math.min(1, (y - from) / (next.top - from)) : 0;
      return at.lines[i] + fraction * (next.line - at.lines[i]);
    },
    offsetOfLine(line) {
      const at = layout();
      if (!at) return null;
      const i = Math.max(0, lastAtMost(at.lines.length, line, (k) => at.lines[k]));
      const next = at.next(i);
      const fraction = next.line > at.lines[i] ? Math.min(1, Math.max(0, (line - at.lines[i]) / (next.line - at.lines[i]))) : 0;
      const from = at.top(i);
      const unread = session.getFrame().unreadLines;
      // The part not read yet, as the map's jump does: read that far.
      if (unread > 0 && i === at.lines.length - 1) session.wantUnread(fraction);
      return from + fraction * (next.top - from) - at.pad;
    },
  };
}

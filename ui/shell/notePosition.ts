// Where a note is shown: the heading a link's fragment names, and the place
// the reader was at, in the editor and in the preview, kept for going back
// to it.

import { EditorView } from "@codemirror/view";
import { foldName } from "../common/wikiLinks";
import { extractOutline, sameOutline, slugify } from "../preview/outline";
import type { PreviewSession } from "../preview/previewSession";

/** The heading a fragment names: its id in the preview and its offset in the text. */
export interface HeadingTarget {
  id: string;
  offset: number;
}

const ATX = /^(#{1,6})\s+(.+?)\s*#*\s*$/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * The heading of `text` that `fragment` names: by its id ("titolo-1"), else
 * by its text in any case and with or without accents ("Titolo"), else by
 * the slug of that text; the first such heading.
 */
export function headingTarget(text: string, fragment: string): HeadingTarget | null {
  const outline = extractOutline(text);
  const wanted = foldName(fragment.trim());
  const slug = slugify(fragment, "");
  const at = [
    (h: (typeof outline)[number]) => h.id === fragment,
    (h: (typeof outline)[number]) => foldName(h.text) === wanted,
    (h: (typeof outline)[number]) => slug !== "" && h.slug === slug,
  ].reduce((found, test) => (found >= 0 ? found : outline.findIndex(test)), -1);
  if (at < 0) return null;
  const heading = outline[at];
  // The same text may head several sections: this one is the n-th.
  let nth = outline.slice(0, at).filter((h) => h.text === heading.text).length;
  let fence: string | null = null;
  let offset = 0;
  for (const line of text.split("\n")) {
    const open = FENCE.exec(line);
    if (fence !== null) {
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length) fence = null;
    } else if (open) fence = open[1];
    else {
      const match = ATX.exec(line);
      if (match && match[2].trim() === heading.text && nth-- === 0) return { id: heading.id, offset };
    }
    offset += line.length + 1;
  }
  return { id: heading.id, offset: 0 };
}

/** Puts the caret (or a selection up to `to`) at `offset`, with its line at the top of the editor. */
export function showInEditor(view: EditorView, offset: number, to = offset): void {
  const pos = Math.min(offset, view.state.doc.length);
  view.dispatch({ selection: { anchor: pos, head: Math.min(to, view.state.doc.length) }, effects: EditorView.scrollIntoView(pos, { y: "start" }) });
}

/** Where the reader is in a note. */
export interface NotePlace {
  head: number;
  /** The first line in view in the editor, as a document position. */
  top: number | null;
  previewTop: number | null;
}

export function placeOf(view: EditorView | null, pane: HTMLElement | null): NotePlace {
  let head = 0;
  let top: number | null = null;
  if (view) {
    head = view.state.selection.main.head;
    // Heights count from the document's top; the scroller's edge is this far down it.
    top = view.lineBlockAtHeight(Math.max(0, view.scrollDOM.getBoundingClientRect().top - view.documentTop)).from;
  }
  return { head, top, previewTop: pane ? pane.scrollTop : null };
}

export function restoreInEditor(view: EditorView, place: NotePlace): void {
  const length = view.state.doc.length;
  const head = Math.min(place.head, length);
  const top = Math.min(place.top ?? head, length);
  view.dispatch({ selection: { anchor: head }, effects: EditorView.scrollIntoView(top, { y: "start" }) });
}

// The preview of a note that has just opened grows while its blocks are laid
// out: a place in it is held until the preview is complete and has stood
// still this long, for at most PIN_MAX_MS, and never past the user's own
// scrolling. Time rather than frames: on a busy machine blocks arrive
// between many quick frames.
const STILL_MS = 400;
const PIN_MAX_MS = 5000;
const USER_SCROLLS = ["wheel", "pointerdown", "keydown", "touchstart"] as const;

/**
 * Keeps `pane` scrolled to `place()` (a scroll offset, or null while it is
 * not known yet) until the preview shows `text` whole and holds still.
 * Returns what stops it.
 */
export function holdPreviewAt(pane: HTMLElement, session: PreviewSession | null, text: string, place: () => number | null): () => void {
  const outline = extractOutline(text);
  const started = performance.now();
  let stillSince = started;
  let last = -1;
  let frame = 0;
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of USER_SCROLLS) window.removeEventListener(type, stop, true);
  };
  const shown = () => !session || (session.getFrame().complete && sameOutline(session.getOutline(), outline));
  const check = (now: number) => {
    if (!pane.isConnected || now - started > PIN_MAX_MS) return stop();
    const y = place();
    if (y !== null) {
      pane.scrollTop = y;
      if (Math.abs(pane.scrollTop - last) >= 1) {
        last = pane.scrollTop;
        stillSince = now;
      }
    } else stillSince = now;
    if (shown() && now - stillSince > STILL_MS) return stop();
    frame = requestAnimationFrame(check);
  };
  for (const type of USER_SCROLLS) window.addEventListener(type, stop, { capture: true, passive: true });
  frame = requestAnimationFrame(check);
  return stop;
}

// Headings keep this much room above them when scrolled to.
const HEADING_MARGIN_PX = 16;

/** Scrolls the preview to the heading `id` of the note `text`, and keeps it there while the preview settles. */
export function showHeadingInPreview(pane: HTMLElement, session: PreviewSession | null, text: string, id: string): () => void {
  session?.reveal(id);
  return holdPreviewAt(pane, session, text, () => {
    const element = session?.headings.get(id) ?? pane.querySelector(`#${CSS.escape(id)}`);
    if (!element || !pane.contains(element)) {
      session?.reveal(id);
      return null;
    }
    return pane.scrollTop + element.getBoundingClientRect().top - pane.getBoundingClientRect().top - HEADING_MARGIN_PX;
  });
}

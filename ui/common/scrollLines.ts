// What two panes that show the same note at different sizes (the editor
// and the preview) share to scroll together: each tells which line of the
// note is at its top edge and scrolls a given line there. Lines count from
// 0 and may have a fraction: how far down that line's part of the pane
// the edge is.

export interface LinePane {
  /** The element that scrolls: its scroll events tell the pane moved. */
  readonly scroller: HTMLElement;
  /** Where user input that scrolls the pane lands (wheel, keys, a pointer on the scroll bar). */
  readonly inputTarget: HTMLElement;
  /** What changes size when the pane's content is laid out again. */
  readonly content: HTMLElement;
  /** The line at the top edge, or null while the pane cannot tell (nothing laid out yet). */
  lineAtTop(): number | null;
  /** The scroll offset that puts `line` at the top edge, or null while the pane cannot tell. */
  offsetOfLine(line: number): number | null;
}

// Scroll offsets written by the app rather than by the reader, per element:
// the scroll event they cause is not the reader's doing.
const written = new WeakMap<Element, number>();

/** Scrolls `element` to `top` so that the scroll event this causes reads as the app's, not the reader's. */
export function scrollQuietly(element: HTMLElement, top: number): void {
  const before = element.scrollTop;
  element.scrollTop = top;
  // Only a move that took place fires an event; the browser may round or clamp it.
  if (element.scrollTop !== before) written.set(element, element.scrollTop);
}

/** Whether the scroll event `element` just fired came from `scrollQuietly` (and forgets that write). */
export function scrolledQuietly(element: HTMLElement): boolean {
  const expected = written.get(element);
  if (expected === undefined) return false;
  written.delete(element);
  return Math.abs(element.scrollTop - expected) < 1;
}

/** Index of the last of `count` ascending values (read by `valueAt`) that is at most `x`; -1 when none is. */
export function lastAtMost(count: number, x: number, valueAt: (i: number) => number): number {
  let low = 0;
  let high = count;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (valueAt(middle) <= x) low = middle + 1;
    else high = middle;
  }
  return low - 1;
}

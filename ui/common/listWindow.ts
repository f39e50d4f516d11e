// A long list of rows of one fixed height draws only the rows in view: these
// say which, and where to scroll so that a row is in view.

/** The rows drawn, `start` to `end` (excluded): those in view and `overscan` either side. */
export function rowWindow(scrollTop: number, viewport: number, rowHeight: number, count: number, overscan = 10) {
  const start = Math.max(0, Math.floor(scrollTop / rowHeight) - overscan);
  const end = Math.min(count, Math.ceil((scrollTop + viewport) / rowHeight) + overscan);
  return { start, end: Math.max(start, end) };
}

/**
 * The scroll position that shows row `index` whole, moving as little as
 * possible (what `scrollIntoView({ block: "nearest" })` does): up to the
 * row's top, down to its bottom, or not at all. `offset` is the space above
 * the first row.
 */
export function scrollToShow(index: number, rowHeight: number, scrollTop: number, viewport: number, offset = 0): number {
  const top = offset + index * rowHeight;
  const bottom = top + rowHeight;
  if (top < scrollTop || rowHeight > viewport) return top;
  if (bottom > scrollTop + viewport) return bottom - viewport;
  return scrollTop;
}

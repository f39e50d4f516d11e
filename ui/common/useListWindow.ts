import { useCallback, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { rowWindow, scrollToShow } from "./listWindow";

/** Until the list has been measured: a tall window, so the first frame is never short of rows. */
const FIRST_VIEWPORT = 800;

/**
 * The rows to draw of a list of `count` rows of `rowHeight` pixels inside
 * the scrolling element `ref`. Up to `drawAll` rows are all drawn; a longer
 * list draws the rows in view and `overscan` either side, with room kept
 * above and below them (`padTop`, `padBottom`) so the scroll bar stays
 * true. `offset` is the space above the first row.
 */
export function useListWindow(
  ref: RefObject<HTMLElement | null>,
  count: number,
  rowHeight: number,
  { drawAll, offset = 0, overscan = 10 }: { drawAll: number; offset?: number; overscan?: number },
) {
  const [view, setView] = useState({ top: 0, height: FIRST_VIEWPORT });
  // The view as last seen, for `show`: reading the element would force a layout.
  const seen = useRef(view);
  useLayoutEffect(() => {
    seen.current = view;
  }, [view]);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setView((v) => (el.clientHeight && el.clientHeight !== v.height ? { ...v, height: el.clientHeight } : v)));
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref]);
  const onScroll = useCallback(() => {
    const el = ref.current;
    if (el) setView((v) => (el.scrollTop === v.top && (el.clientHeight || v.height) === v.height ? v : { top: el.scrollTop, height: el.clientHeight || v.height }));
  }, [ref]);
  /**
   * Scrolls as little as needed to show row `index` whole, and draws the
   * rows there in the same frame rather than one scroll event later.
   */
  const show = useCallback(
    (index: number) => {
      const el = ref.current;
      const { top, height } = seen.current;
      const to = scrollToShow(index, rowHeight, top, height, offset);
      if (!el || to === top) return;
      el.scrollTop = to;
      seen.current = { top: to, height };
      setView(seen.current);
    },
    [ref, rowHeight, offset],
  );
  const windowed = count > drawAll;
  const { start, end } = windowed ? rowWindow(view.top, view.height, rowHeight, count, overscan) : { start: 0, end: count };
  return {
    windowed,
    start,
    end,
    padTop: start * rowHeight,
    padBottom: (count - end) * rowHeight,
    /** The list's height in view, as last measured. */
    viewport: view.height,
    onScroll,
    show,
  };
}

let painted = false;
let armed = false;
const waiting = new Set<() => void>();

/** A page that never paints anything with content must not hold its work back for ever. */
const PAINT_TIMEOUT_MS = 3000;

function release(): void {
  if (painted) return;
  painted = true;
  for (const f of [...waiting]) {
    waiting.delete(f);
    f();
  }
}

function arm(): void {
  armed = true;
  // Frames alone do not tell: the first ones may come before React's first
  // commit, and in this web view a frame's callbacks can run well before it
  // is painted. Work started then (the preview's worker above all) holds the
  // first frame back, at times by a second. The first contentful paint is
  // reported once it is on screen.
  if (typeof PerformanceObserver === "function" && PerformanceObserver.supportedEntryTypes?.includes("paint")) {
    const observer = new PerformanceObserver((list) => {
      if (list.getEntriesByName("first-contentful-paint").length === 0) return;
      observer.disconnect();
      setTimeout(release, 0);
    });
    observer.observe({ type: "paint", buffered: true });
    setTimeout(() => {
      observer.disconnect();
      release();
    }, PAINT_TIMEOUT_MS);
    return;
  }
  // A frame's callbacks run before it is painted, a task queued from one after.
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(release, 0)));
}

/**
 * Runs `fn` once the page has painted its first frame, or at once when it
 * has (or when there are no frames, as in tests); returns a cancel. Work the
 * first frame does not show waits here, so the window shows sooner.
 */
export function afterFirstPaint(fn: () => void): () => void {
  if (painted || typeof requestAnimationFrame !== "function") {
    fn();
    return () => {};
  }
  waiting.add(fn);
  if (!armed) arm();
  return () => waiting.delete(fn);
}

/**
 * Runs `fn` in idle time a while after the first frame, once the stored note
 * and its preview are on screen: loading ahead what the user may open next.
 */
export function whenIdleAfterStart(fn: () => void): void {
  afterFirstPaint(() =>
    setTimeout(() => {
      if (typeof requestIdleCallback === "function") requestIdleCallback(fn, { timeout: 3000 });
      else fn();
    }, 1500),
  );
}

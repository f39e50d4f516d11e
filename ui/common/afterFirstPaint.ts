let painted = false;
let armed = false;
const waiting = new Set<() => void>();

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
  if (!armed) {
    armed = true;
    // A frame's callbacks run before it is painted, a task queued from one
    // after. The second frame: asked for before React's first commit, the
    // first may come before it.
    requestAnimationFrame(() =>
      requestAnimationFrame(() =>
        setTimeout(() => {
          painted = true;
          for (const f of [...waiting]) {
            waiting.delete(f);
            f();
          }
        }, 0),
      ),
    );
  }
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

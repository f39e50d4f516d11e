// The runner's live display (the streamed text, the elapsed-time clock)
// changes on one shared beat instead of on every frame. Without a GPU each
// frame that changes anything costs tens of milliseconds to draw, so the
// clock's tick and the text that arrived meanwhile are drawn together,
// ten times a second.

export const BEAT_MS = 100;

/** Milliseconds from `now` to the next multiple of `beat` on the wall clock (a full beat when on one). */
export function delayToNextBeat(now: number, beat = BEAT_MS): number {
  return beat - (((now % beat) + beat) % beat);
}

const nextFrame = (callback: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "function") {
    const handle = requestAnimationFrame(() => callback());
    return () => cancelAnimationFrame(handle);
  }
  const timer = setTimeout(callback, 16);
  return () => clearTimeout(timer);
};

/** Runs `callback` in the first animation frame after the next beat; returns a function that cancels it. */
export function onNextBeat(callback: () => void, beat = BEAT_MS): () => void {
  let cancelFrame: (() => void) | null = null;
  const timer = setTimeout(() => {
    cancelFrame = nextFrame(callback);
  }, delayToNextBeat(Date.now(), beat));
  return () => {
    clearTimeout(timer);
    cancelFrame?.();
  };
}

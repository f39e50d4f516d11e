// Diagram blocks draw only once they come on screen, and a long note's
// preview shows only the blocks near the reader. Printing shows them all, so
// the print flow asks every block to show and draw and waits until none is
// left undrawn. Kept apart from the diagram library, which it never loads.

let drawAll = false;
const listeners = new Set<() => void>();
const undrawn = new Set<object>();

export function subscribeDrawAll(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function drawAllRequested(): boolean {
  return drawAll;
}

/** Asks every diagram block, mounted now or later, to draw even off screen (or stops asking). */
export function requestDrawAll(on: boolean): void {
  if (drawAll === on) return;
  drawAll = on;
  for (const listener of [...listeners]) listener();
}

/** A block shows "Rendering…" until the returned function is called. */
export function markUndrawn(): () => void {
  const token = {};
  undrawn.add(token);
  return () => {
    undrawn.delete(token);
  };
}

export function undrawnDiagrams(): number {
  return undrawn.size;
}

/**
 * Whether a mouse move event comes from the pointer really moving. The web
 * view also sends mouse moves, with no movement, when a list scrolls or
 * appears under a resting pointer; selecting the row under the pointer then
 * would undo the keyboard's selection.
 */
export function pointerMoved(e: Pick<MouseEvent, "movementX" | "movementY">): boolean {
  // Engines without movement figures report undefined: treat as moved.
  return e.movementX !== 0 || e.movementY !== 0;
}

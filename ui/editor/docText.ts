import type { ChangeSet } from "@codemirror/state";

/**
 * `text` with `changes` applied; `text` must be the string of the changes'
 * start document. Keeping a long note's string current this way costs far
 * less than joining its lines again.
 */
export function applyChanges(text: string, changes: ChangeSet): string {
  // Concatenation rather than join: the engine links the pieces and copies
  // them only when the string is read.
  let out = "";
  let pos = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    out += text.slice(pos, fromA) + inserted.toString();
    pos = toA;
  });
  return out + text.slice(pos);
}

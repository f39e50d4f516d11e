import type { ChangeSet, Text } from "@codemirror/state";

/** `text` with `changes` applied; `text` must be the string of the changes' start document. */
export function applyChanges(text: string, changes: ChangeSet): string {
  // Concatenation rather than join: the engine links the pieces and copies
  // them only when the string is read, which is mostly after the paint.
  let out = "";
  let pos = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    out += text.slice(pos, fromA) + inserted.toString();
    pos = toA;
  });
  return out + text.slice(pos);
}

/**
 * The editor's document as one string, kept current by applying each change
 * to the previous string. Joining a large note's lines again on every
 * keystroke costs more than the rest of the keystroke together.
 */
export class DocText {
  private doc: Text | null = null;
  private text = "";

  /** The string of `doc`, which `changes` made from `before`. */
  after(before: Text, changes: ChangeSet, doc: Text): string {
    if (doc !== this.doc) {
      this.text = before === this.doc ? applyChanges(this.text, changes) : doc.toString();
      this.doc = doc;
    }
    return this.text;
  }
}

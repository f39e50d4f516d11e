import { ChangeSet, EditorState, Text } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { applyChanges, DocText } from "./docText";

describe("DocText", () => {
  it("follows every edit exactly as joining the document's lines does", () => {
    let seed = 11;
    const rand = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * n);
    const pieces = ["a", "è", "\n", "\r\n", "\r", "🌱", "  ", "## x\n", ""];
    let state = EditorState.create({ doc: "# Titolo\n\nuno\r\ndue\n" });
    const text = new DocText();
    let last = text.after(Text.empty, ChangeSet.empty(0), state.doc);
    for (let step = 0; step < 400; step++) {
      const len = state.doc.length;
      // One to three non-overlapping ranges, in order: inserts, deletions, replacements.
      const changes = [];
      let from = 0;
      for (let k = rand(3) + 1; k > 0 && from <= len; k--) {
        const a = from + rand(Math.max(1, len - from + 1));
        const b = Math.min(len, a + rand(4));
        changes.push({ from: a, to: b, insert: pieces[rand(pieces.length)] + pieces[rand(pieces.length)] });
        from = b + 1;
      }
      const tr = state.update({ changes });
      last = text.after(state.doc, tr.changes, tr.state.doc);
      state = tr.state;
      expect(last).toBe(state.doc.toString());
    }
  });

  it("starts again from the document when it did not see the previous one", () => {
    const text = new DocText();
    const a = EditorState.create({ doc: "uno" });
    expect(text.after(Text.empty, ChangeSet.empty(0), a.doc)).toBe("uno");
    // A change made from some other document than the last one seen.
    const other = EditorState.create({ doc: "altro testo" });
    const tr = other.update({ changes: { from: 0, insert: "x" } });
    expect(text.after(other.doc, tr.changes, tr.state.doc)).toBe("xaltro testo");
  });

  it("applies a change set to the string of its start document", () => {
    const doc = Text.of(["ab", "cd"]);
    const changes = ChangeSet.of([{ from: 1, to: 3, insert: "X\nY" }, { from: 5, insert: "!" }], doc.length);
    expect(applyChanges(doc.toString(), changes)).toBe(changes.apply(doc).toString());
  });
});

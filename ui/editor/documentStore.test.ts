import { ChangeSet, EditorState, Text } from "@codemirror/state";
import { describe, expect, it, vi } from "vitest";
import { applyChanges } from "./docText";
import { DocumentStore, minimalChange, sameText } from "./documentStore";

/** Editor states edited at random: one to three ranges a step, lines and surrogate pairs included. */
function* randomEdits(initial: string, steps: number, seed = 11) {
  const rand = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * n);
  const pieces = ["a", "è", "\n", "\r\n", "\r", "🌱", "  ", "## x\n", ""];
  let state = EditorState.create({ doc: initial });
  for (let step = 0; step < steps; step++) {
    const len = state.doc.length;
    const changes = [];
    let from = 0;
    for (let k = rand(3) + 1; k > 0 && from <= len; k--) {
      const a = from + rand(Math.max(1, len - from + 1));
      const b = Math.min(len, a + rand(4));
      changes.push({ from: a, to: b, insert: pieces[rand(pieces.length)] + pieces[rand(pieces.length)] });
      from = b + 1;
    }
    const tr = state.update({ changes });
    state = tr.state;
    yield tr;
  }
}

describe("DocumentStore", () => {
  it("keeps its text, read at any pace, equal to the editor's document", () => {
    const store = new DocumentStore("# Titolo\n\nuno\r\ndue\n");
    let step = 0;
    for (const tr of randomEdits(store.doc.toString(), 400)) {
      store.update(tr.changes, tr.state.doc);
      // Read after some edits only, as the autosave does.
      if (++step % 7 === 0 || step > 390) expect(store.text()).toBe(tr.state.doc.toString());
    }
  });

  it("composes the changes a slow reader missed, and gives none across documents", () => {
    const store = new DocumentStore("uno due");
    const start = { version: store.version, generation: store.generation, doc: store.doc };
    for (const tr of randomEdits("uno due", 30, 3)) store.update(tr.changes, tr.state.doc);
    const changes = store.changesSince(start.version, start.generation)!;
    expect(changes.apply(start.doc).toString()).toBe(store.doc.toString());
    expect(store.changesSince(store.version, store.generation)!.empty).toBe(true);

    store.reset("altra nota");
    expect(store.changesSince(start.version, start.generation)).toBeNull();
    expect(store.text()).toBe("altra nota");
  });

  it("tells its subscribers of every change until they stop listening", () => {
    const store = new DocumentStore("a");
    const listener = vi.fn();
    const stop = store.subscribe(listener);
    store.replace("b");
    store.reset("c");
    // A transaction that leaves the text as it was is no change.
    store.update(ChangeSet.empty(1), store.doc);
    expect(listener).toHaveBeenCalledTimes(2);
    stop();
    store.replace("d");
    expect(listener).toHaveBeenCalledTimes(2);
    expect(store.text()).toBe("d");
  });

  it("splits CR and CR LF line breaks the way the editor does", () => {
    const source = "a\r\nb\rc\n";
    expect(new DocumentStore(source).doc.toString()).toBe(EditorState.create({ doc: source }).doc.toString());
  });
});

describe("sameText", () => {
  it("compares content, whatever the tree", () => {
    const a = Text.of(["uno", "due"]);
    expect(sameText(a, Text.of(["uno", "due"]))).toBe(true);
    expect(sameText(a, Text.of(["uno", "dua"]))).toBe(false);
    expect(sameText(a, Text.of(["uno due"]))).toBe(false);
  });
});

describe("applyChanges", () => {
  it("applies a change set to the string of its start document", () => {
    const doc = Text.of(["ab", "cd"]);
    const changes = ChangeSet.of([{ from: 1, to: 3, insert: "X\nY" }, { from: 5, insert: "!" }], doc.length);
    expect(applyChanges(doc.toString(), changes)).toBe(changes.apply(doc).toString());
  });
});

describe("minimalChange", () => {
  it.each([
    ["abc", "abc", null],
    ["uno due tre", "uno DUE tre", { from: 4, to: 7, insert: "DUE" }],
    ["riga\n", "riga\naggiunta\n", { from: 5, to: 5, insert: "aggiunta\n" }],
    ["aaaa", "aa", { from: 2, to: 4, insert: "" }],
    ["", "nuovo", { from: 0, to: 0, insert: "nuovo" }],
  ])("%j → %j", (before, after, expected) => {
    const change = minimalChange(before, after);
    expect(change).toEqual(expected);
    if (change) expect(before.slice(0, change.from) + change.insert + before.slice(change.to)).toBe(after);
  });

  it("patching keeps the text and counts as one change", () => {
    const store = new DocumentStore("# Titolo\n\ncorpo\n");
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.text()));
    store.patch("# Titolo\n\ncorpo cambiato\n");
    expect(seen).toEqual(["# Titolo\n\ncorpo cambiato\n"]);
    store.patch("# Titolo\n\ncorpo cambiato\n");
    expect(seen).toHaveLength(1);
  });
});

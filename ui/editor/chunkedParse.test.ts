import { ensureSyntaxTree, foldable } from "@codemirror/language";
import { EditorState, type ChangeSpec } from "@codemirror/state";
import type { Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { CHUNK_SIZE, type ChunkedParser } from "./chunkedParse";
import { markdownSupport } from "./editorState";

const support = markdownSupport();
const whole = (support.language.parser as ChunkedParser).inner;

/** Every named node, nested languages' included, as name@from-to. */
function nodes(tree: Tree): string[] {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}@${n.from}-${n.to}`) });
  return out;
}

function parsed(state: EditorState): Tree {
  return ensureSyntaxTree(state, state.doc.length, 1e9)!;
}

/** `state` with its parse carried to the end, as the editor's background parse leaves it. */
function complete(state: EditorState): EditorState {
  parsed(state);
  return state.update({}).state;
}

/** Paragraphs, lists, quotes, tables and fences, cut by blank lines, many chunks long. */
function longNote(blocks: number): string {
  const out: string[] = [];
  for (let n = 0; n < blocks; n++) {
    const words = `parola${n} e **forte** con \`codice\` e [link](https://example.invalid/${n})`;
    switch (n % 6) {
      case 0: out.push(`${"#".repeat(1 + (n % 3))} Titolo ${n}`); break;
      case 1: out.push(`${words}\n${words} ancora`); break;
      case 2: out.push(`- uno ${n}\n- due\n\n- tre dopo una riga vuota\n  seguito`); break;
      case 3: out.push("```js\nlet x = " + n + ";\n\nx++;\n```"); break;
      case 4: out.push(`> citazione ${n}\n> ${words}`); break;
      default: out.push(`| a | b |\n| - | - |\n| ${n} | ${words} |`);
    }
  }
  return out.join("\n\n") + "\n";
}

const filler = longNote(Math.ceil((6 * CHUNK_SIZE) / 60));

describe("the editor's chunked Markdown parse gives the tree of a parse of the whole note", () => {
  it.each([
    ["an ordinary long note", filler],
    ["a fence left open, blank lines in it", "Testo\n\n```\ncodice\n\nAncora codice\n\n" + filler],
    ["an HTML comment across blank lines", "Testo\n\n<!-- nota\n\nPrima riga\n\n-->\n\n" + filler + "<!--\n\n" + filler],
    ["front matter with a blank line", "---\ntitolo: x\n\nautore: y\n---\n\n" + filler],
    ["a list going on after blank lines", "- voce\n\n  Paragrafo della voce\n\n- altra\n\nFuori\n\n" + filler],
    ["indented code with blank lines", "Testo\n\n    codice\n\n    ancora\n\nFine\n\n" + filler],
    ["no blank line at all", "riga di testo\n".repeat(2000)],
  ])("%s", (_name, doc) => {
    const state = EditorState.create({ doc, extensions: [support] });
    expect(nodes(parsed(state))).toEqual(nodes(whole.parse(doc)));
  });

  // Each edit is applied to the state the one before left, so chunks parsed earlier are taken again.
  const at = (s: EditorState, text: string) => s.doc.toString().indexOf(text);
  const edits: [string, (s: EditorState) => ChangeSpec][] = [
    ["a character typed in a paragraph", (s) => ({ from: at(s, "parola40 ") + 3, insert: "x" })],
    ["a fence opened above the rest", (s) => ({ from: at(s, "parola13 "), insert: "```\n\n" })],
    ["the fence closed again", (s) => ({ from: at(s, "parola61 "), insert: "```\n\n" })],
    ["a list marker at the start of a chunk", (s) => ({ from: at(s, "| 101 |") - 1, insert: "- " })],
    ["the blank line before a block removed", (s) => ({ from: at(s, "> citazione 70") - 1, to: at(s, "> citazione 70") })],
    ["a blank line added inside a paragraph", (s) => ({ from: at(s, "parola85 ") + 5, insert: "\n\n" })],
    ["an HTML comment opened", (s) => ({ from: at(s, "# Titolo 30"), insert: "<!--\n\n" })],
    ["a long stretch deleted", (s) => ({ from: at(s, "parola19 "), to: at(s, "parola139 ") })],
    ["everything replaced", (s) => ({ from: 0, to: s.doc.length, insert: filler.slice(0, 3000) })],
  ];
  it("after each of a run of edits", () => {
    let state = EditorState.create({ doc: filler + filler, extensions: [support] });
    parsed(state);
    for (const [name, edit] of edits) {
      const change = edit(state);
      expect(JSON.stringify(change), name).not.toContain("-1");
      state = state.update({ changes: change }).state;
      expect(nodes(parsed(state)), name).toEqual(nodes(whole.parse(state.doc.toString())));
    }
  });

  it("when a line that began a chunk is made to carry on the list above it", () => {
    const doc = Array.from({ length: 600 }, (_, n) => `- voce ${n}\n- altra voce\n\nFuori dalla lista ${n}, testo che segue.\n`).join("\n");
    let state = complete(EditorState.create({ doc, extensions: [support] }));
    // The chunks are the top node's children.
    const starts = parsed(state).positions.filter((p) => p > 0);
    expect(starts.length).toBeGreaterThan(3);
    state = state.update({ changes: { from: starts[2], insert: "  " } }).state;
    expect(nodes(parsed(state))).toEqual(nodes(whole.parse(state.doc.toString())));
  });

  it("folds a heading far down the note as far as the next one of its level", () => {
    const doc = filler + "# Lontano\n\nTesto sotto\n\n## Sotto\n\nAltro\n\n# Dopo\n\nFine\n";
    const state = complete(EditorState.create({ doc, extensions: [support] }));
    const line = state.doc.lineAt(doc.indexOf("# Lontano"));
    expect(foldable(state, line.from, line.to)).toEqual({ from: line.to, to: doc.indexOf("# Dopo") - 2 });
  });
});

// @vitest-environment jsdom
import { foldable, syntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import type { Tree } from "@lezer/common";
import { highlightTree } from "@lezer/highlight";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { hasGaps, type ChunkedParser } from "./chunkedParse";
import { editorExtensions, markdownSupport } from "./editorState";
import { editorHighlightStyle } from "./editorTheme";

const whole = (markdownSupport().language.parser as ChunkedParser).inner;

// jsdom lays nothing out; the editor measures text through ranges.
beforeAll(() => {
  const none = { left: 0, right: 0, top: 0, bottom: 0, width: 0, height: 0, x: 0, y: 0 };
  Object.assign(Range.prototype, { getClientRects: () => [], getBoundingClientRect: () => none });
});

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

const note = Array.from({ length: 8000 }, (_, n) => `## Titolo ${n}\n\nTesto **forte** ${n} e \`codice\` che segue.\n`).join("\n");

/** The editor on `doc`, scrolled to `at` with the caret there. */
async function openAt(doc: string, at: number): Promise<EditorView> {
  view = new EditorView({ state: EditorState.create({ doc, extensions: editorExtensions() }), parent: document.body });
  view.dispatch({ selection: { anchor: at }, scrollIntoView: true });
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return view;
}

/** Named nodes overlapping `from`-`to`, as name@from-to. */
function nodesIn(tree: Tree, from: number, to: number): string[] {
  const out: string[] = [];
  tree.iterate({ from, to, enter: (n) => void out.push(`${n.name}@${n.from}-${n.to}`) });
  return out.filter((n) => !n.startsWith("Document"));
}

/** Per highlighting class, the text shown with it. */
function byClass(pairs: [string, string][]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [cls, text] of pairs) out[cls] = (out[cls] ?? "") + text.replace(/\n/g, "");
  return out;
}

/** What is on screen is parsed and highlighted as a parse of the whole note has it. */
function screenAsWhole(v: EditorView) {
  const { from, to } = v.viewport;
  const doc = v.state.doc.toString();
  const tree = whole.parse(doc);
  expect(nodesIn(syntaxTree(v.state), from, to)).toEqual(nodesIn(tree, from, to));
  const expected: [string, string][] = [];
  highlightTree(tree, editorHighlightStyle, (a, b, cls) => void expected.push([cls, doc.slice(a, b)]), from, to);
  const shown = [...v.contentDOM.querySelectorAll(".cm-line span[class]")]
    .filter((span) => !span.querySelector("span[class]"))
    .map((span): [string, string] => [span.className, span.textContent ?? ""]);
  expect(shown.length).toBeGreaterThan(0);
  expect(byClass(shown)).toEqual(byClass(expected));
  // The classes come with their colours.
  const rules = [...document.querySelectorAll("style")].map((s) => s.textContent).join("\n");
  for (const [cls] of shown) for (const one of cls.split(" ")) if (one.startsWith("ͼ")) expect(rules).toContain(`.${one}`);
}

async function untilParsedWhole(v: EditorView) {
  for (let waited = 0; waited < 10000; waited += 50) {
    const tree = syntaxTree(v.state);
    if (!hasGaps(tree) && tree.length === v.state.doc.length) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error("the note was never parsed whole");
}

async function untilScreenParsed(v: EditorView, at: number) {
  for (let waited = 0; waited < 10000; waited += 10) {
    if (syntaxTree(v.state).resolveInner(at + 1, 1).name !== "Document") return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error("the screen's part of the note was never parsed");
}

describe("a long note's parse in the editor, far down", () => {
  it("shows a heading there highlighted and foldable after the first key, before the note above is parsed", async () => {
    const at = note.indexOf("## Titolo 6000");
    const v = await openAt(note, at);
    v.dispatch({ changes: { from: at + 3, insert: "x" } });
    // The key's own parse has a time budget; on a loaded machine the
    // background parse finishes the screen's part a moment later.
    await untilScreenParsed(v, at);
    const tree = syntaxTree(v.state);
    expect(hasGaps(tree)).toBe(true);
    expect(tree.resolveInner(at + 1, 1).name).toBe("HeaderMark");
    screenAsWhole(v);
    const line = v.state.doc.lineAt(at);
    expect(foldable(v.state, line.from, line.to)).toEqual({ from: line.to, to: v.state.doc.toString().indexOf("## Titolo 6001") - 2 });
    await untilParsedWhole(v);
    screenAsWhole(v);
  });

  it.each([
    ["in the stretch left unparsed", 100],
    ["just above the screen", -3000],
  ])("shows what is on screen as code once a fence is opened %s and never closed", async (_name, where) => {
    const at = note.indexOf("## Titolo 6000");
    const v = await openAt(note, at);
    v.dispatch({ changes: { from: at + 3, insert: "x" } });
    const fence = v.state.doc.lineAt(where > 0 ? where : at + where).from;
    v.dispatch({ changes: { from: fence, insert: "```\n\n" } });
    await untilParsedWhole(v);
    screenAsWhole(v);
    expect(syntaxTree(v.state).resolveInner(v.state.doc.lineAt(at).from + 1, 1).name).toBe("CodeText");
  });
});

// @vitest-environment jsdom
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { insertSnippet, wrapSelection } from "./editingOperations";
import { toolbarItems } from "./toolbarItems";

// Documents are written with the selection marked: "|" is a caret, "«…»" a
// selection running forward.
function parse(marked: string) {
  const caret = marked.indexOf("|");
  if (caret >= 0) return { doc: marked.replace("|", ""), anchor: caret, head: caret };
  const anchor = marked.indexOf("«");
  const head = marked.indexOf("»") - 1;
  return { doc: marked.replace("«", "").replace("»", ""), anchor, head };
}

function show(view: EditorView): string {
  const { anchor, head } = view.state.selection.main;
  const doc = view.state.doc.toString();
  if (anchor === head) return doc.slice(0, anchor) + "|" + doc.slice(anchor);
  return doc.slice(0, anchor) + "«" + doc.slice(anchor, head) + "»" + doc.slice(head);
}

let views: EditorView[] = [];
function viewOf(marked: string): EditorView {
  const { doc, anchor, head } = parse(marked);
  const view = new EditorView({
    state: EditorState.create({ doc, selection: EditorSelection.single(anchor, head) }),
    parent: document.body,
  });
  views.push(view);
  return view;
}
afterEach(() => {
  views.forEach((v) => v.destroy());
  views = [];
});

function item(title: string) {
  const found = toolbarItems.find((i) => i.type !== "sep" && i.title === title);
  if (!found || found.type === "sep") throw new Error(`no toolbar item ${title}`);
  return found;
}

function applyItem(view: EditorView, title: string) {
  const it = item(title);
  if (it.type === "wrap") wrapSelection(view, it.op);
  else insertSnippet(view, it.snippet, it.cursor);
}

describe("toolbar operations", () => {
  it.each([
    ["Grassetto  (⌘B)", "a |b", "a **«grassetto»**b"],
    ["Grassetto  (⌘B)", "x «abc» y", "x **«abc»** y"],
    ["Corsivo  (⌘I)", "«abc»", "_«abc»_"],
    ["Codice inline", "«abc»", "`«abc»`"],
    ["Link  (⌘K)", "|", "[«testo link»](https://)"],
    ["Immagine", "|", "![«alt»](https://)"],
    ["Barrato", "«😀»", "~~«😀»~~"],
    ["Titolo H1", "uno\ndu|e", "uno\n«# due»"],
    ["Titolo H2", "|", "## «Titolo»"],
    ["Lista", "a\n|\nb", "a\n|\nb"],
    ["Lista", "«one\n\nthree»", "«- one\n\n- three»"],
    ["Lista numerata", "«a\nb\nc»", "«1. a\n1. b\n1. c»"],
    ["Task list", "«a\n   »", "«- [ ] a\n- [ ]    »"],
    ["Citazione", "«a\n»b", "«> a\n> b»"],
    ["Separatore", "text|", "text\n\n---\n|"],
    ["Separatore", "text\n|", "text\n\n---\n|"],
    ["Blocco codice", "a|b", "a\n```ts\n|\n```b"],
    ["Tabella", "|", "| Colonna 1 | Colonna 2 | Colonna 3 |\n| --- | --- | --- |\n| cella | cella | cella |\n| cella | cella | cella |\n|"],
  ])("%s on %j gives %j", (title, before, after) => {
    const view = viewOf(before);
    applyItem(view, title);
    expect(show(view)).toBe(after);
  });

  it("applying twice doubles the markup", () => {
    const view = viewOf("«x»");
    applyItem(view, "Grassetto  (⌘B)");
    applyItem(view, "Grassetto  (⌘B)");
    expect(show(view)).toBe("****«x»****");
  });

  it("focuses the editor", () => {
    const view = viewOf("a|");
    applyItem(view, "Lista");
    expect(view.hasFocus).toBe(true);
  });
});

describe("insertSnippet", () => {
  it.each([
    { at: "|rest", text: "<task>\n\n</task>\n", offset: 7, result: "<task>\n|\n</task>\nrest" },
    { at: "line\n|", text: "> ", offset: undefined, result: "line\n> |" },
    { at: "li|ne", text: "X", offset: undefined, result: "li\nX|ne" },
    { at: "a«bc»d", text: "X", offset: 0, result: "a\n|Xd" },
    { at: "😀|", text: "X", offset: 1, result: "😀\nX|" },
  ])("at $at inserts $text", ({ at, text, offset, result }) => {
    const view = viewOf(at);
    insertSnippet(view, text, offset);
    expect(show(view)).toBe(result);
  });
});

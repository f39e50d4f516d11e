// @vitest-environment jsdom
import { CompletionContext, closeBrackets, type Completion } from "@codemirror/autocomplete";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { completionSource, linkAt, noteLinks, type NoteLinkSupport } from "./noteLinks";

const asked: string[] = [];
const support: NoteLinkSupport = {
  complete(query) {
    asked.push(query);
    return [{ label: "Piano", detail: "progetti", insert: "progetti/Piano" }];
  },
  open() {},
};

function editor(doc: string) {
  const state = EditorState.create({ doc, selection: { anchor: doc.length }, extensions: [closeBrackets(), noteLinks(() => support)] });
  return new EditorView({ state, parent: document.body });
}

describe("links in the editor", () => {
  it.each([
    ["after [[ with brackets closed by typing", "Vedi [[pia]]", 10, "Vedi [[progetti/Piano]]"],
    ["after [[ with nothing after it", "Vedi [[pia", 10, "Vedi [[progetti/Piano]]"],
  ])("a completion %s writes the link once and leaves the caret after it", (_why, doc, caret, expected) => {
    const view = editor(doc);
    view.dispatch({ selection: { anchor: caret } });
    const result = completionSource(() => support)(new CompletionContext(view.state, caret, false));
    expect(result?.from).toBe(7);
    expect(asked.at(-1)).toBe("pia");
    const option = result!.options[0] as Completion & { apply: (v: EditorView, c: Completion, from: number, to: number) => void };
    option.apply(view, option, result!.from, caret);
    expect(view.state.doc.toString()).toBe(expected);
    expect(view.state.selection.main.head).toBe(expected.length);
  });

  it.each([
    ["no [[ before the caret", "Vedi pia"],
    ["a label already begun", "Vedi [[Piano|te"],
    ["a closed link", "[[Piano]] e poi"],
  ])("nothing is offered with %s", (_why, doc) => {
    const view = editor(doc);
    expect(completionSource(() => support)(new CompletionContext(view.state, doc.length, false))).toBeNull();
  });

  it("finds the link under a position, wiki or Markdown", () => {
    const view = editor("Vai a [[Nota#Su|qui]] o [là](altra%20nota.md#fine).");
    expect(linkAt(view, 9)).toMatchObject({ kind: "wiki", target: "Nota", fragment: "Su" });
    expect(linkAt(view, 30)).toMatchObject({ kind: "markdown", target: "altra nota.md", fragment: "fine" });
    expect(linkAt(view, 3)).toBeNull();
  });
});

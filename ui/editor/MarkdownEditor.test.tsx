// @vitest-environment jsdom
import { undo, undoDepth } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "./documentStore";
import { MarkdownEditor } from "./MarkdownEditor";

afterEach(cleanup);

function mount(initial: string) {
  const store = new DocumentStore(initial);
  let view: EditorView | undefined;
  const result = render(<MarkdownEditor store={store} onReady={(v) => (view = v)} />);
  const type = (text: string) =>
    act(() => {
      const end = view!.state.doc.length;
      view!.dispatch({ changes: { from: end, insert: text }, selection: { anchor: end + text.length }, userEvent: "input.type" });
    });
  return { store, view: () => view!, type, ...result };
}

describe("MarkdownEditor", () => {
  it("hands its view over once, and an empty document is one empty line", () => {
    const onReady = vi.fn();
    const store = new DocumentStore("");
    render(<MarkdownEditor store={store} onReady={onReady} />);
    expect(onReady).toHaveBeenCalledTimes(1);
    expect((onReady.mock.calls[0][0] as EditorView).state.doc.lines).toBe(1);
    expect(store.version).toBe(0);
  });

  it("hands each edit to the store once, as the editor's own document", () => {
    const ed = mount("abc");
    const listener = vi.fn();
    ed.store.subscribe(listener);
    ed.type("d");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(ed.store.doc).toBe(ed.view().state.doc);
    expect(ed.store.text()).toBe("abcd");
  });

  it("shows a text with CR line breaks with LF ones", () => {
    const ed = mount("a\r\nb\rc");
    expect(ed.view().state.doc.toString()).toBe("a\nb\nc");
  });

  it("makes an outside replacement of the text an undoable edit, with the caret at its end", () => {
    const ed = mount("first");
    ed.type("!");
    act(() => ed.store.replace("replaced text"));
    expect(ed.view().state.doc.toString()).toBe("replaced text");
    expect(ed.store.text()).toBe("replaced text");
    expect(ed.view().state.selection.main.head).toBe("replaced text".length);
    act(() => void undo(ed.view()));
    expect(ed.store.text()).toBe("first!");
  });

  it.each([
    ["another text", "note B"],
    ["a text equal to the edited one", "note A edited"],
  ])("a new document with %s starts a fresh history, so undo cannot bring back the previous note", (_name, next) => {
    const ed = mount("note A");
    ed.type(" edited");
    act(() => ed.store.reset(next));
    expect(ed.view().state.doc.toString()).toBe(next);
    expect(undoDepth(ed.view().state)).toBe(0);
    act(() => void undo(ed.view()));
    expect(ed.store.text()).toBe(next);
  });

  it("a remounted editor hands over a new view built from the store's document", () => {
    const store = new DocumentStore("one");
    const views: EditorView[] = [];
    const { unmount } = render(<MarkdownEditor store={store} onReady={(v) => views.push(v)} />);
    act(() => store.replace("two"));
    unmount();
    // Without an editor the store makes outside replacements itself.
    act(() => store.replace("three"));
    render(<MarkdownEditor store={store} onReady={(v) => views.push(v)} />);
    expect(views).toHaveLength(2);
    expect(views[0]).not.toBe(views[1]);
    expect(views[1].state.doc.toString()).toBe("three");
  });

  it("only its own view feeds the store, not another view made from its state", () => {
    const ed = mount("abc");
    const other = new EditorView({ state: ed.view().state, parent: document.body });
    act(() => other.dispatch({ changes: { from: 0, insert: "x" } }));
    expect(ed.store.text()).toBe("abc");
    other.destroy();
  });
});

// @vitest-environment jsdom
import { undo, undoDepth } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MarkdownEditor } from "./MarkdownEditor";

afterEach(cleanup);

// Holds the text the way the app does: every report is stored and handed back.
function Owner(props: { initial: string; onView: (v: EditorView) => void; log: string[]; setters: { set?: (t: string, key?: number) => void } }) {
  const [text, setText] = useState(props.initial);
  const [key, setKey] = useState(0);
  props.setters.set = (t, k) => {
    setText(t);
    if (k !== undefined) setKey(k);
  };
  return (
    <MarkdownEditor
      value={text}
      documentKey={key}
      onReady={props.onView}
      onChange={(t) => {
        props.log.push(t);
        setText(t);
      }}
    />
  );
}

function mount(initial: string) {
  const log: string[] = [];
  const setters: { set?: (t: string, key?: number) => void } = {};
  let view: EditorView | undefined;
  const result = render(<Owner initial={initial} log={log} setters={setters} onView={(v) => (view = v)} />);
  const type = (text: string) =>
    act(() => {
      const end = view!.state.doc.length;
      view!.dispatch({ changes: { from: end, insert: text }, selection: { anchor: end + text.length }, userEvent: "input.type" });
    });
  const setValue = (text: string, key?: number) => act(() => setters.set!(text, key));
  return { log, view: () => view!, type, setValue, ...result };
}

describe("MarkdownEditor", () => {
  it("hands its view over once, and an empty value is one empty line", () => {
    const onReady = vi.fn();
    const onChange = vi.fn();
    render(<MarkdownEditor value="" onChange={onChange} onReady={onReady} />);
    expect(onReady).toHaveBeenCalledTimes(1);
    expect((onReady.mock.calls[0][0] as EditorView).state.doc.lines).toBe(1);
    expect(onChange).not.toHaveBeenCalled();
  });

  it("reports each edit once and takes the reported text back without a transaction", () => {
    const ed = mount("abc");
    const dispatch = vi.spyOn(ed.view(), "dispatch");
    ed.type("d");
    expect(ed.log).toEqual(["abcd"]);
    expect(dispatch).toHaveBeenCalledTimes(1);
  });

  it.each([
    { when: "on mount", initial: "a\r\nb\rc", later: null },
    { when: "as a later value", initial: "x", later: "a\r\nb\rc" },
  ])("reports CR line breaks back as LF $when", ({ initial, later }) => {
    const ed = mount(initial);
    if (later !== null) ed.setValue(later);
    expect(ed.log.at(-1)).toBe("a\nb\nc");
    expect(ed.view().state.doc.toString()).toBe("a\nb\nc");
  });

  it("applies an outside value as an undoable edit and keeps a caret at the end there", () => {
    const ed = mount("first");
    ed.type("!");
    ed.setValue("replaced text");
    expect(ed.view().state.doc.toString()).toBe("replaced text");
    expect(ed.view().state.selection.main.head).toBe("replaced text".length);
    act(() => void undo(ed.view()));
    expect(ed.log.at(-1)).toBe("first!");
  });

  it("a new document starts a fresh history, so undo cannot bring back the previous note", () => {
    const ed = mount("note A");
    ed.type(" edited");
    ed.setValue("note B", 1);
    expect(ed.view().state.doc.toString()).toBe("note B");
    expect(undoDepth(ed.view().state)).toBe(0);
    act(() => void undo(ed.view()));
    expect(ed.view().state.doc.toString()).toBe("note B");
    expect(ed.log).toEqual(["note A edited"]);
  });

  it("a new document is applied even when its text equals the old one", () => {
    const ed = mount("same");
    ed.type("!");
    ed.setValue("same!", 1);
    expect(undoDepth(ed.view().state)).toBe(0);
  });

  it("uses the newest onChange without rebuilding the editor", () => {
    const first = vi.fn();
    const second = vi.fn();
    let view: EditorView | undefined;
    const { rerender } = render(<MarkdownEditor value="a" onChange={first} onReady={(v) => (view = v)} />);
    rerender(<MarkdownEditor value="a" onChange={second} onReady={(v) => (view = v)} />);
    act(() => view!.dispatch({ changes: { from: 1, insert: "b" } }));
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith("ab");
  });

  it("a remounted editor hands over a new view built from the current value", () => {
    const views: EditorView[] = [];
    const { unmount } = render(<MarkdownEditor value="one" onChange={() => {}} onReady={(v) => views.push(v)} />);
    unmount();
    render(<MarkdownEditor value="two" onChange={() => {}} onReady={(v) => views.push(v)} />);
    expect(views).toHaveLength(2);
    expect(views[0]).not.toBe(views[1]);
    expect(views[1].state.doc.toString()).toBe("two");
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { slashTriggerWatcher, type SlashTrigger } from "./slashTrigger";

type Report = SlashTrigger | null;

let view: EditorView | null = null;

afterEach(() => {
  view?.destroy();
  view = null;
  document.body.innerHTML = "";
});

// CodeMirror applies focus changes from a short timer of its own.
const settleFocus = () => new Promise((resolve) => setTimeout(resolve, 30));

async function setup(doc: string, caret: number, focused = true) {
  const reports: Report[] = [];
  const parent = document.createElement("div");
  document.body.appendChild(parent);
  view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      selection: EditorSelection.cursor(caret),
      extensions: [markdown({ base: markdownLanguage, codeLanguages: [] }), slashTriggerWatcher((r) => reports.push(r))],
    }),
  });
  if (focused) {
    view.focus();
    await settleFocus();
  }
  return { view, reports };
}

/** Types `text` at the caret as the user would, one character at a time. */
function type(v: EditorView, text: string) {
  for (const ch of text) {
    const at = v.state.selection.main.head;
    v.dispatch({ changes: { from: at, insert: ch }, selection: { anchor: at + 1 }, userEvent: "input.type" });
  }
}

function backspace(v: EditorView) {
  const at = v.state.selection.main.head;
  v.dispatch({ changes: { from: at - 1, to: at }, selection: { anchor: at - 1 }, userEvent: "delete.backward" });
}

const brief = (r: Report) => (r ? { query: r.query, from: r.from, to: r.to } : null);

describe("slash trigger detection", () => {
  it("reports a slash at a line start, then each new query, then null when the pattern breaks", async () => {
    const { view: v, reports } = await setup("intro\n", 6);
    type(v, "/");
    type(v, "ta");
    type(v, "b");
    backspace(v);
    type(v, " ");
    expect(reports.map(brief)).toEqual([
      { query: "", from: 6, to: 7 },
      { query: "t", from: 6, to: 8 },
      { query: "ta", from: 6, to: 9 },
      { query: "tab", from: 6, to: 10 },
      { query: "ta", from: 6, to: 9 },
      null,
    ]);
  });

  it.each([
    ["after indentation", "  ", "/"],
    ["after other text", "abc ", "/"],
    ["after a list marker", "- ", "/"],
    ["a second slash", "", "//"],
    ["an accented letter", "", "/tà"],
    ["a dot", "", "/a.b"],
  ])("opens nothing for %s", async (_name, prefix, typed) => {
    const { view: v, reports } = await setup(prefix, prefix.length);
    type(v, typed);
    expect(reports.at(-1) ?? null).toBeNull();
  });

  it("accepts letters, digits, underscores and hyphens in the query", async () => {
    const { view: v, reports } = await setup("", 0);
    type(v, "/a_B-9");
    expect(brief(reports.at(-1)!)).toEqual({ query: "a_B-9", from: 0, to: 6 });
  });

  it("looks only at the text before the caret", async () => {
    const doc = "x\n/tabella e altro";
    const { view: v, reports } = await setup(doc, doc.length);
    v.dispatch({ selection: { anchor: 6 } }); // just after "/tab"
    expect(brief(reports.at(-1)!)).toEqual({ query: "tab", from: 2, to: 6 });
  });

  it("ends the trigger when the selection stops being empty", async () => {
    const { view: v, reports } = await setup("/abc", 4);
    v.dispatch({ selection: { anchor: 4 } });
    expect(reports.map(brief)).toEqual([{ query: "abc", from: 0, to: 4 }]);
    v.dispatch({ selection: { anchor: 1, head: 4 } });
    expect(reports.at(-1)).toBeNull();
  });

  it("does not report the same trigger twice, nor null twice in a row", async () => {
    const { view: v, reports } = await setup("/ab\ntext", 3);
    v.dispatch({ selection: { anchor: 3 } });
    v.dispatch({ selection: { anchor: 3 } });
    v.dispatch({ selection: { anchor: 6 } });
    v.dispatch({ selection: { anchor: 7 } });
    expect(reports.map(brief)).toEqual([{ query: "ab", from: 0, to: 3 }, null]);
  });

  it("reports a slash on another line with the same query as a new trigger", async () => {
    const { view: v, reports } = await setup("/a\n/a", 2);
    v.dispatch({ selection: { anchor: 2 } });
    v.dispatch({ selection: { anchor: 5 } });
    expect(reports.map(brief)).toEqual([
      { query: "a", from: 0, to: 2 },
      { query: "a", from: 3, to: 5 },
    ]);
  });

  it("carries the slash's screen position, or null when it cannot be measured", async () => {
    const { view: v, reports } = await setup("", 0);
    const spy = vi.spyOn(v, "coordsAtPos").mockReturnValue({ left: 40, right: 48, top: 100, bottom: 118 });
    type(v, "/");
    expect(spy).toHaveBeenCalledWith(0);
    expect(reports.at(-1)!.coords).toEqual({ left: 40, top: 100, bottom: 118 });
    spy.mockReturnValue(null);
    type(v, "x");
    expect(reports.at(-1)!.coords).toBeNull();
    spy.mockImplementation(() => {
      throw new Error("no layout");
    });
    type(v, "y");
    expect(reports.at(-1)).toMatchObject({ query: "xy", coords: null });
  });
});

describe("slash trigger and focus", () => {
  it("reports nothing while the editor lacks the focus", async () => {
    const { view: v, reports } = await setup("", 0, false);
    type(v, "/ta");
    expect(reports).toEqual([]);
  });

  it("reports the trigger when the editor gains the focus and ends it on blur", async () => {
    const { view: v, reports } = await setup("/ta", 3, false);
    v.focus();
    await settleFocus();
    expect(brief(reports.at(-1)!)).toEqual({ query: "ta", from: 0, to: 3 });
    v.contentDOM.blur();
    await settleFocus();
    expect(reports.at(-1)).toBeNull();
    expect(reports).toHaveLength(2);
  });

  it("reports null when the editor is destroyed during a trigger", async () => {
    const { view: v, reports } = await setup("", 0);
    type(v, "/");
    v.destroy();
    view = null;
    expect(reports.map(brief)).toEqual([{ query: "", from: 0, to: 1 }, null]);
  });
});

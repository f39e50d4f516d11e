// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it, vi } from "vitest";
import { runPaletteCommand, type PromptTemplate, type RunnableCommand } from "./runPaletteCommand";

let view: EditorView | null = null;
afterEach(() => view?.destroy());

function editor(doc: string, caret: number) {
  view = new EditorView({ state: EditorState.create({ doc, selection: { anchor: caret } }), parent: document.body });
  return view;
}

const template: PromptTemplate = { id: "tpl-x", name: "X", description: "", category: "x", body: "{{a}}\n" };
const table = { insert: "| a |\n", cursorOffset: undefined };
const commands: Record<string, RunnableCommand> = {
  snippet: { kind: "snippet", snippet: { insert: "<task>\n\n</task>\n", cursorOffset: 7 } },
  table: { kind: "snippet", snippet: table },
  template: { kind: "template", template },
};

describe("runPaletteCommand", () => {
  it.each([
    { from: "palette", command: "snippet", range: null, doc: "intro", caret: 5, result: "intro\n<task>\n\n</task>\n", head: 13 },
    { from: "slash menu", command: "snippet", range: { from: 6, to: 10 }, doc: "intro\n/tas", caret: 10, result: "intro\n<task>\n\n</task>\n", head: 13 },
    { from: "slash menu mid-line", command: "table", range: { from: 0, to: 4 }, doc: "/tab rest", caret: 4, result: "| a |\n rest", head: 6 },
  ])("a snippet from the $from lands at the caret", ({ command, range, doc, caret, result, head }) => {
    const v = editor(doc, caret);
    runPaletteCommand(commands[command], range, v, () => {});
    expect(v.state.doc.toString()).toBe(result);
    expect(v.state.selection.main.head).toBe(head);
  });

  it("a snippet without an editor changes nothing", () => {
    const open = vi.fn();
    expect(() => runPaletteCommand(commands.snippet, { from: 0, to: 1 }, null, open)).not.toThrow();
    expect(open).not.toHaveBeenCalled();
  });

  it("a template from the slash menu removes the slash before its dialog opens", () => {
    const v = editor("a\n/code", 7);
    const seen: string[] = [];
    runPaletteCommand(commands.template, { from: 2, to: 7 }, v, (t) => seen.push(`${t.id} over ${JSON.stringify(v.state.doc.toString())}`));
    expect(seen).toEqual(['tpl-x over "a\\n"']);
  });

  it("a template from the palette leaves the document alone", () => {
    const v = editor("keep", 4);
    const open = vi.fn();
    runPaletteCommand(commands.template, null, v, open);
    expect(open).toHaveBeenCalledWith(template);
    expect(v.state.doc.toString()).toBe("keep");
  });

  it("an action runs after the range is removed, also without an editor", () => {
    const v = editor("/salva", 6);
    const action = vi.fn(() => expect(v.state.doc.toString()).toBe(""));
    runPaletteCommand({ kind: "action", action }, { from: 0, to: 6 }, v, () => {});
    runPaletteCommand({ kind: "action", action }, { from: 0, to: 6 }, null, () => {});
    expect(action).toHaveBeenCalledTimes(2);
  });
});

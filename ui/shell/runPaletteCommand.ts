import type { EditorView } from "@codemirror/view";
import { insertSnippet } from "../editor/editingOperations";
import type { PromptTemplate } from "../editor/promptTemplates";

export type { PromptTemplate };

/** The parts of a palette or slash-menu command that running it needs. */
export interface RunnableCommand {
  kind: "snippet" | "template" | "action";
  snippet?: { insert: string; cursorOffset?: number };
  template?: PromptTemplate;
  action?: () => void;
}

/** The typed slash and query that a command picked from the slash menu replaces. */
export interface CommandRange {
  from: number;
  to: number;
}

function deleteRange(view: EditorView, range: CommandRange): void {
  const length = view.state.doc.length;
  const from = Math.min(range.from, length);
  const to = Math.min(Math.max(range.to, from), length);
  view.dispatch({ changes: { from, to }, selection: { anchor: from } });
}

/**
 * Runs a picked command: inserts a snippet at the caret, opens a template's
 * dialog or runs an action, first removing `range` when there is one.
 */
export function runPaletteCommand(
  command: RunnableCommand,
  range: CommandRange | null,
  view: EditorView | null,
  openTemplate: (template: PromptTemplate) => void,
): void {
  if (command.kind === "snippet") {
    if (!command.snippet || !view) return;
    if (range) deleteRange(view, range);
    insertSnippet(view, command.snippet.insert, command.snippet.cursorOffset);
    return;
  }
  if (command.kind === "template") {
    if (!command.template) return;
    if (range && view) deleteRange(view, range);
    openTemplate(command.template);
    return;
  }
  if (!command.action) return;
  if (range && view) deleteRange(view, range);
  command.action();
}

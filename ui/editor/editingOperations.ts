import type { EditorView } from "@codemirror/view";

export interface WrapOperation {
  before: string;
  after?: string;
  placeholder?: string;
  /** Prefix every selected line instead of wrapping the selection. */
  blockMode?: boolean;
}

/** Puts markup around the selection, or in front of (and after) each selected line. */
export function wrapSelection(view: EditorView, op: WrapOperation): void {
  const { before, after = "", placeholder = "", blockMode = false } = op;
  const { state } = view;
  const { from, to } = state.selection.main;

  if (!blockMode) {
    const inner = from === to ? placeholder : state.sliceDoc(from, to);
    const anchor = from + before.length;
    view.dispatch({
      changes: { from, to, insert: before + inner + after },
      selection: { anchor, head: anchor + inner.length },
      scrollIntoView: true,
    });
    view.focus();
    return;
  }

  const first = state.doc.lineAt(from);
  const last = state.doc.lineAt(to);
  // A caret on an empty line gets the placeholder (a heading button there
  // should give a heading to type over, not silently do nothing).
  if (from === to && first.length === 0 && placeholder !== "") {
    const anchor = first.from + before.length;
    view.dispatch({
      changes: { from: first.from, insert: before + placeholder + after },
      selection: { anchor, head: anchor + placeholder.length },
      scrollIntoView: true,
    });
    view.focus();
    return;
  }

  const lines: string[] = [];
  for (let n = first.number; n <= last.number; n++) {
    const text = state.doc.line(n).text;
    lines.push(text.length === 0 ? text : before + text + after);
  }
  const result = lines.join("\n");
  view.dispatch({
    changes: { from: first.from, to: last.to, insert: result },
    selection: { anchor: first.from, head: first.from + result.length },
    scrollIntoView: true,
  });
  view.focus();
}

/**
 * Inserts `text` at the selection, on a line of its own start, and puts the
 * caret `cursorOffset` code units into it (at its end when not given).
 */
export function insertSnippet(view: EditorView, text: string, cursorOffset?: number): void {
  const { state } = view;
  const { from, to } = state.selection.main;
  const prefix = from > 0 && state.sliceDoc(from - 1, from) !== "\n" ? "\n" : "";
  const start = from + prefix.length;
  view.dispatch({
    changes: { from, to, insert: prefix + text },
    selection: { anchor: start + Math.min(cursorOffset ?? text.length, text.length) },
    scrollIntoView: true,
  });
  view.focus();
}

// Watches the caret for a "/" typed at the very start of a line and reports
// it, with the word typed after it, so the slash menu can open under it.

import { EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import type { Extension } from "@codemirror/state";

export type SlashCoords = {
  readonly left: number;
  readonly top: number;
  readonly bottom: number;
};

export type SlashTrigger = {
  /** Characters between the slash and the caret; may be empty. */
  readonly query: string;
  /** Position of the slash, the start of its line. */
  readonly from: number;
  /** Position of the caret. */
  readonly to: number;
  /** Viewport position of the slash when reported, or null when the editor
   *  could not measure it (scrolled out of view, not laid out). */
  readonly coords: SlashCoords | null;
};

const slashLine = /^\/([\w-]*)$/;

class SlashWatcher {
  /** `from:query` of the trigger last reported, or null when none is. */
  lastSerial: string | null = null;

  constructor(private readonly report: (trigger: SlashTrigger | null) => void) {}

  check(view: EditorView): void {
    const sel = view.state.selection.main;
    if (!sel.empty || !view.hasFocus) return this.end();
    const line = view.state.doc.lineAt(sel.head);
    // Only the text before the caret counts; what follows it on the line is
    // ignored, so a pick keeps the rest of the line.
    const match = slashLine.exec(line.text.slice(0, sel.head - line.from));
    if (!match) return this.end();
    const query = match[1];
    const serial = `${line.from}:${query}`;
    if (serial === this.lastSerial) return;
    this.lastSerial = serial;
    this.report({ query, from: line.from, to: sel.head, coords: measure(view, line.from) });
  }

  end(): void {
    if (this.lastSerial === null) return;
    this.lastSerial = null;
    this.report(null);
  }
}

function measure(view: EditorView, pos: number): SlashCoords | null {
  try {
    const rect = view.coordsAtPos(pos);
    return rect ? { left: rect.left, top: rect.top, bottom: rect.bottom } : null;
  } catch {
    return null;
  }
}

/**
 * The editor extension that reports slash triggers to `report`: a trigger
 * when one starts or its line start or query changes, null when it ends.
 * Nothing is reported twice in a row.
 */
export function slashTriggerWatcher(report: (trigger: SlashTrigger | null) => void): Extension {
  const plugin = ViewPlugin.define(() => {
    const watcher = new SlashWatcher(report);
    return { watcher, destroy: () => watcher.end() };
  });
  // The check runs from an update listener rather than the plugin's own
  // update: the listener runs after the view has finished updating, which is
  // the earliest point where it may read the slash's screen position.
  const listener = EditorView.updateListener.of((update: ViewUpdate) => {
    if (!update.docChanged && !update.selectionSet && !update.focusChanged) return;
    update.view.plugin(plugin)?.watcher.check(update.view);
  });
  return [plugin, listener];
}

// Links between notes in the editor: after "[[" the vault's notes are
// offered as completions, and Ctrl+click (Cmd+click) on a link opens the
// note it reaches. What the vault holds comes from outside, through
// `NoteLinkSupport`: the editor knows nothing of files.

import { autocompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import type { Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { findNoteLinks, type FoundLink } from "../common/wikiLinks";

export interface NoteCompletion {
  /** What the list shows: the note's name. */
  label: string;
  /** Its folder, shown beside it. */
  detail: string;
  /** What goes between the brackets. */
  insert: string;
}

export interface NoteLinkSupport {
  /** The notes to offer for what is typed after "[[", best first. */
  complete(query: string): NoteCompletion[];
  /** Opens the note a link reaches (the link as found in the text). */
  open(link: FoundLink): void;
}

// After "[[", up to the caret: no bracket, bar, heading mark or line break yet.
const TYPED_TARGET = /\[\[[^[\]|#\n]*$/;

/** The completion source: the vault's notes after "[[". */
export function completionSource(support: () => NoteLinkSupport | null) {
  return (context: CompletionContext): CompletionResult | null => {
    const links = support();
    const typed = links && context.matchBefore(TYPED_TARGET);
    if (!links || !typed) return null;
    const from = typed.from + 2;
    const options = links.complete(typed.text.slice(2)).map(
      (note): Completion => ({
        label: note.label,
        detail: note.detail,
        apply(view, _completion, start, end) {
          // Typing "[[" closed the brackets already: step over them.
          const after = view.state.sliceDoc(end, end + 2);
          const closing = after === "]]" ? 2 : after.startsWith("]") ? 1 : 0;
          const insert = `${note.insert}]]`;
          view.dispatch({
            changes: { from: start, to: end + closing, insert },
            selection: { anchor: start + insert.length },
            userEvent: "input.complete",
          });
        },
      }),
    );
    // Ranked by the vault's own matcher: the list is taken as it comes.
    return { from, options, filter: false };
  };
}

/** The link under a position of the document, if any. */
export function linkAt(view: EditorView, pos: number): FoundLink | null {
  const line = view.state.doc.lineAt(pos);
  for (const link of findNoteLinks(line.text)) {
    if (pos >= line.from + link.from && pos <= line.from + link.to) return link;
  }
  return null;
}

// The list in the editor's own colours: zinc, with the chosen note in emerald.
const completionTheme = EditorView.theme({
  ".cm-tooltip.cm-tooltip-autocomplete": { background: "#18181b", border: "1px solid #3f3f46", borderRadius: "6px" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul": { fontFamily: "inherit", maxHeight: "16em" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li": { padding: "2px 8px", color: "#e4e4e7" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]": { background: "rgba(16,185,129,0.2)", color: "#fafafa" },
  ".cm-completionDetail": { marginLeft: "0.75em", color: "#a1a1aa", fontStyle: "normal" },
});

/** Completion after "[[" and Ctrl+click on links, through whatever `support` gives at the time. */
export function noteLinks(support: () => NoteLinkSupport | null): Extension {
  return [
    completionTheme,
    autocompletion({ override: [completionSource(support)], icons: false }),
    EditorView.domEventHandlers({
      mousedown(event, view) {
        if (event.button !== 0 || !(event.ctrlKey || event.metaKey)) return false;
        const links = support();
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        const link = links && pos !== null ? linkAt(view, pos) : null;
        if (!links || !link) return false;
        event.preventDefault();
        links.open(link);
        return true;
      },
    }),
  ];
}

import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { editorHighlightStyle, editorTheme } from "./editorTheme";

/** A "/" typed at a line start, as the editor reports it to the slash menu. */
export interface SlashTrigger {
  query: string;
  from: number;
  to: number;
  coords: { left: number; top: number; bottom: number } | null;
}

export type SlashReport = (trigger: SlashTrigger | null) => void;

// The slash menu's watcher plugs in here (`slashTriggerWatcher(onSlash)`);
// until it does, a slash is ordinary text.
function slashWatcher(onSlash: SlashReport): Extension {
  void onSlash;
  return [];
}

/** The Markdown editor's whole configuration around `text`. */
export function createEditorState(text: string, onChange: (text: string) => void, onSlash?: SlashReport): EditorState {
  const extensions: Extension[] = [
    lineNumbers(),
    foldGutter(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    indentOnInput(),
    bracketMatching(),
    closeBrackets(),
    EditorView.lineWrapping,
    markdown({ base: markdownLanguage, codeLanguages: [] }),
    syntaxHighlighting(editorHighlightStyle),
    editorTheme,
    keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap, ...searchKeymap, ...closeBracketsKeymap, ...foldKeymap]),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) onChange(update.state.doc.toString());
    }),
  ];
  if (onSlash) extensions.push(slashWatcher(onSlash));
  return EditorState.create({ doc: text, extensions });
}

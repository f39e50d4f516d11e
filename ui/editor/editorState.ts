import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, syntaxHighlighting } from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { DocText } from "./docText";
import { editorHighlightStyle, editorTheme } from "./editorTheme";
import { slashTriggerWatcher, type SlashTrigger } from "./slashTrigger";

export type { SlashTrigger };
export type SlashReport = (trigger: SlashTrigger | null) => void;

/** Calls `onChange` with the whole text after every change of the document. */
function reportChanges(onChange: (text: string) => void): Extension {
  const text = new DocText();
  return EditorView.updateListener.of((update) => {
    if (update.docChanged) onChange(text.after(update.startState.doc, update.changes, update.state.doc));
  });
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
    reportChanges(onChange),
  ];
  if (onSlash) extensions.push(slashTriggerWatcher(onSlash));
  return EditorState.create({ doc: text, extensions });
}

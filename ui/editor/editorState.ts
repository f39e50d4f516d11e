import { closeBrackets, closeBracketsKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab } from "@codemirror/commands";
import { cssLanguage } from "@codemirror/lang-css";
import { htmlLanguage } from "@codemirror/lang-html";
import { javascriptLanguage, jsxLanguage, tsxLanguage, typescriptLanguage } from "@codemirror/lang-javascript";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { languages } from "@codemirror/language-data";
import { bracketMatching, foldGutter, foldKeymap, indentOnInput, Language, LanguageDescription, LanguageSupport } from "@codemirror/language";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension, type Text } from "@codemirror/state";
import { drawSelection, EditorView, highlightActiveLine, keymap, lineNumbers } from "@codemirror/view";
import { boundedParagraphs } from "./boundedParagraphs";
import { chunkHighlighting } from "./chunkHighlighting";
import { ChunkedParser, fillGaps } from "./chunkedParse";
import type { DocumentStore } from "./documentStore";
import { editorHighlightStyle, editorTheme } from "./editorTheme";
import { frontMatterBlock } from "./frontMatterBlock";
import { slashTriggerWatcher, type SlashTrigger } from "./slashTrigger";
import { readOnlyExtension, readOnlyMode } from "./readOnlyMode";
import { noteLinks, type NoteLinkSupport } from "./noteLinks";

export type { SlashTrigger };
export type SlashReport = (trigger: SlashTrigger | null) => void;

/**
 * Hands every change of the document to `store`: the change set, never the
 * whole text. Only the editor's own view feeds it, not another view made
 * from the same state.
 */
function feed(store: DocumentStore, owner: () => EditorView | null): Extension {
  return EditorView.updateListener.of((update) => {
    if (update.docChanged && update.view === owner()) store.update(update.changes, update.state.doc);
  });
}

// Markdown's own HTML blocks bring these parsers into the editor's script:
// a fence in one of them is coloured in the same parse, not after the pause
// the editor leaves before parsing again once a language has loaded.
const AT_HAND: Record<string, Language> = {
  JavaScript: javascriptLanguage,
  TypeScript: typescriptLanguage,
  JSX: jsxLanguage,
  TSX: tsxLanguage,
  HTML: htmlLanguage,
  CSS: cssLanguage,
};

/** The language a fence's info string names: at hand, or loaded the first time a fence names it. */
export function codeLanguage(info: string): Language | LanguageDescription | null {
  const found = LanguageDescription.matchLanguageName(languages, info, true);
  return found === null ? null : (AT_HAND[found.name] ?? found);
}

/** The note's Markdown, parsed chunk by chunk so that a keystroke's cost does not grow with the note. */
export function markdownSupport(): LanguageSupport {
  // Fenced code in its language's colours.
  const whole = markdown({ base: markdownLanguage, codeLanguages: codeLanguage, extensions: [boundedParagraphs, frontMatterBlock] });
  const { language } = whole;
  const parser = new ChunkedParser(language.parser);
  return new LanguageSupport(new Language(language.data, parser, [], language.name), [whole.support, fillGaps(parser)]);
}

/** What the Markdown editor shows and how it behaves, without where its changes go. */
export function editorExtensions(): Extension[] {
  return [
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
    markdownSupport(),
    chunkHighlighting(editorHighlightStyle),
    editorTheme,
    // A name for screen readers; the explicit tab stop lets the keyboard reach (and scroll) a read-only note too.
    EditorView.contentAttributes.of({ "aria-label": "Testo della nota", tabindex: "0" }),
    keymap.of([indentWithTab, ...defaultKeymap, ...historyKeymap, ...searchKeymap, ...closeBracketsKeymap, ...foldKeymap]),
  ];
}

/** The Markdown editor's whole configuration around `doc`, feeding the changes of `owner` to `store`. */
export function createEditorState(
  doc: Text,
  store: DocumentStore,
  owner: () => EditorView | null,
  onSlash?: SlashReport,
  readOnly = false,
  links?: () => NoteLinkSupport | null,
): EditorState {
  const extensions = [...editorExtensions(), feed(store, owner), readOnlyMode.of(readOnlyExtension(readOnly))];
  if (onSlash) extensions.push(slashTriggerWatcher(onSlash));
  if (links) extensions.push(noteLinks(links));
  return EditorState.create({ doc, extensions });
}

import { HighlightStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags } from "@lezer/highlight";

export const editorTheme = EditorView.theme(
  {
    "&": { color: "#fafafa", backgroundColor: "#09090b" },
    ".cm-content": { caretColor: "#10b981" },
    ".cm-line": { padding: "0" },
    ".cm-selectionMatch": { backgroundColor: "rgba(16,185,129,0.15)" },
  },
  { dark: true },
);

export const editorHighlightStyle = HighlightStyle.define([
  { tag: tags.heading1, color: "#fafafa", fontWeight: "700", fontSize: "1.4em" },
  { tag: tags.heading2, color: "#fafafa", fontWeight: "700", fontSize: "1.25em" },
  { tag: tags.heading3, color: "#fafafa", fontWeight: "600", fontSize: "1.12em" },
  { tag: tags.heading4, color: "#fafafa", fontWeight: "600" },
  { tag: [tags.heading5, tags.heading6], color: "#e4e4e7", fontWeight: "600" },
  { tag: tags.strong, color: "#fafafa", fontWeight: "700" },
  { tag: tags.emphasis, color: "#e4e4e7", fontStyle: "italic" },
  { tag: tags.strikethrough, color: "#a1a1aa", textDecoration: "line-through" },
  { tag: tags.link, color: "#34d399" },
  { tag: tags.url, color: "#10b981" },
  { tag: tags.monospace, color: "#f472b6", backgroundColor: "rgba(244,114,182,0.08)" },
  { tag: tags.list, color: "#a1a1aa" },
  { tag: tags.quote, color: "#a1a1aa", fontStyle: "italic" },
  { tag: tags.meta, color: "#a1a1aa" },
  { tag: tags.processingInstruction, color: "#10b981" },
  { tag: tags.contentSeparator, color: "#a1a1aa" },
  // Inside fenced code and front matter, by the language's own tokens (GitHub Dark's hues).
  { tag: [tags.keyword, tags.modifier, tags.operatorKeyword, tags.controlKeyword], color: "#ff7b72" },
  { tag: [tags.string, tags.special(tags.string), tags.regexp], color: "#a5d6ff" },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: "#8b949e", fontStyle: "italic" },
  { tag: [tags.number, tags.integer, tags.float, tags.bool, tags.null, tags.atom], color: "#79c0ff" },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName), tags.macroName], color: "#d2a8ff" },
  { tag: [tags.typeName, tags.className, tags.namespace], color: "#ffa657" },
  { tag: [tags.propertyName, tags.definition(tags.propertyName), tags.attributeName], color: "#7ee787" },
  { tag: [tags.tagName], color: "#7ee787" },
  { tag: [tags.labelName, tags.special(tags.variableName)], color: "#ffa657" },
]);

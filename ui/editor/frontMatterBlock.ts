import { LanguageDescription, ParseContext } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { parseMixed, type Input, type Parser } from "@lezer/common";
import { tags } from "@lezer/highlight";
import type { BlockContext, Line, MarkdownConfig } from "@lezer/markdown";

// The editor shows the block the front-matter card reads (ui/common/frontMatter.ts)
// as YAML: "---" as the very first line, up to the next line that begins with
// "---". Without it the block's last line over "---" is a setext heading.

/** How far the closing line is looked for: a block longer than this is left as Markdown. */
const LOOKAHEAD = 64 * 1024;

const yaml = LanguageDescription.matchLanguageName(languages, "yaml");

/** Where the closing line starts, or -1 when the text opens no block. */
export function frontMatterEnd(head: string): number {
  if (!head.startsWith("---\n")) return -1;
  // Content may be empty ("---\n\n---"), but the opening line's break is not the closing one's.
  const at = head.indexOf("\n---", 4);
  return at < 0 ? -1 : at + 1;
}

// The block parser sees one line at a time; the closing line decides whether
// the first line opens a block at all, so it reads ahead in the parse's input.
function inputOf(cx: BlockContext): Input | null {
  const input = (cx as unknown as { input?: Input }).input;
  return input && typeof input.read === "function" ? input : null;
}

function parseFrontMatter(cx: BlockContext, line: Line): boolean {
  if (cx.lineStart !== 0 || line.text !== "---") return false;
  const input = inputOf(cx);
  if (!input) return false;
  const close = frontMatterEnd(input.read(0, Math.min(input.length, LOOKAHEAD)));
  if (close < 0) return false;
  const children = [cx.elt("FrontMatterMark", 0, 3)];
  while (cx.nextLine() && cx.lineStart < close);
  if (close - 1 > 4) children.push(cx.elt("FrontMatterContent", 4, close - 1));
  const end = close + line.text.length;
  children.push(cx.elt("FrontMatterMark", close, end));
  cx.addElement(cx.elt("FrontMatter", 0, end, children));
  cx.nextLine();
  return true;
}

function yamlParser(): Parser {
  if (!yaml) throw new Error("no YAML language");
  // Loaded on the first note with front matter; until then the block is plain, then parsed again.
  return yaml.support ? yaml.support.language.parser : ParseContext.getSkippingParser(yaml.load());
}

export const frontMatterBlock: MarkdownConfig = {
  defineNodes: [
    { name: "FrontMatter", block: true },
    { name: "FrontMatterMark", style: tags.processingInstruction },
    { name: "FrontMatterContent" },
  ],
  parseBlock: [{ name: "FrontMatter", parse: parseFrontMatter, before: "HorizontalRule" }],
  wrap: parseMixed((node) => (node.name === "FrontMatterContent" && yaml ? { parser: yamlParser() } : null)),
};

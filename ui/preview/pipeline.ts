// The Markdown → HTML tree pipeline of the preview: the plugin lists (shared
// with any whole-document render, so both give the same markup) and a
// processor that renders one block of a note at a time. Nothing here needs
// a page: it runs in the preview's worker, and the page only turns the
// finished trees into elements.

import type { Element, ElementContent, Root as HastRoot } from "hast";
import { raw } from "hast-util-raw";
import { urlAttributes } from "html-url-attributes";
import { common } from "lowlight";
import type { Root as MdastRoot } from "mdast";
import { defaultUrlTransform } from "react-markdown";
import rehypeHighlight from "rehype-highlight";
import rehypeKatex from "rehype-katex";
import rehypeRaw from "rehype-raw";
import remarkBreaks from "remark-breaks";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import remarkParse from "remark-parse";
import remarkRehype from "remark-rehype";
import { unified, type PluggableList } from "unified";
import { visit } from "unist-util-visit";
import { VFile } from "vfile";
import { USER_CONTENT } from "./userContent";
import { remarkWikiLinks } from "./wikiLinkSyntax";

// `ignoreMissing` is what older rehype-highlight releases needed to leave
// unknown languages (such as "mermaid") alone; the current one always does.
const highlightOptions = { languages: common, detect: true, ignoreMissing: true };

export const remarkPlugins: PluggableList = [remarkGfm, remarkBreaks, remarkMath, remarkWikiLinks];

/**
 * Notes may carry raw HTML and the page holds a bridge that can read and
 * write the user's files, so no markup from a note may run code or reach
 * outside its block: event handler attributes, `srcdoc` documents and
 * `http-equiv` directives are dropped; so are elements that act on the
 * whole page (style sheets, `<base>`, `<meta>`), frames, plugins and forms
 * (a form's content stays). An `id` or `name` becomes "user-content-" + the
 * name, so that it can never shadow a property of `document` or `window`
 * the app relies on (`<img name="createElement">`); in-note links to "#name"
 * find it under that prefix. React never runs a `<script>` it creates.
 */
export function rehypeInertHtml() {
  return (tree: HastRoot) => {
    visit(tree, "element", (node: Element, index, parent) => {
      const tag = node.tagName.toLowerCase();
      if (parent && index !== undefined) {
        if (DROPPED_ELEMENTS.has(tag)) {
          parent.children.splice(index, 1);
          return index;
        }
        // The HTML parser accepts tag names the DOM cannot create ("<a[b]>");
        // such an element would take the whole preview down, so only its
        // content is kept.
        if (UNWRAPPED_ELEMENTS.has(tag) || !VALID_TAG.test(node.tagName)) {
          parent.children.splice(index, 1, ...node.children);
          return index;
        }
      }
      for (const name of Object.keys(node.properties)) {
        if (/^on/i.test(name) || name === "srcDoc" || name === "httpEquiv") delete node.properties[name];
      }
      for (const name of ["id", "name"]) {
        const value = node.properties[name];
        if (value === undefined || value === null) continue;
        const text = Array.isArray(value) ? value.join(" ") : String(value);
        node.properties[name] = text.startsWith(USER_CONTENT) ? text : USER_CONTENT + text;
      }
      return undefined;
    });
  };
}

const DROPPED_ELEMENTS = new Set([
  "style",
  "link",
  "base",
  "meta",
  "title",
  "script",
  "noscript",
  "template",
  "iframe",
  "frame",
  "frameset",
  "object",
  "embed",
  "applet",
  "portal",
]);
const UNWRAPPED_ELEMENTS = new Set(["form"]);

const VALID_TAG = /^[a-zA-Z][a-zA-Z:_.\-\d]*$/;

// Guessing the language of a fence without one tries every grammar on the
// whole text: a long block is shown uncoloured rather than guessed.
const GUESS_LIMIT = 2_000;
const NOT_GUESSED = "dataNotGuessed";

function isUnlabelledCode(node: Element, parent: unknown): boolean {
  if (node.tagName !== "code" || (parent as Element | undefined)?.tagName !== "pre") return false;
  const classes = node.properties.className;
  return !Array.isArray(classes) || !classes.some((c) => String(c).startsWith("language-") || String(c).startsWith("lang-"));
}

/** Marks long fences without a language so that the highlighter leaves them alone. */
export function rehypeGuessShortOnly() {
  return (tree: HastRoot) => {
    visit(tree, "element", (node: Element, _index, parent) => {
      if (!isUnlabelledCode(node, parent) || hastText(node).length <= GUESS_LIMIT) return;
      const classes = Array.isArray(node.properties.className) ? node.properties.className : [];
      node.properties.className = [...classes, "no-highlight"];
      node.properties[NOT_GUESSED] = true;
    });
  };
}

/** Takes the marks of `rehypeGuessShortOnly` off again. */
export function rehypeGuessMarksOff() {
  return (tree: HastRoot) => {
    visit(tree, "element", (node: Element) => {
      if (!(NOT_GUESSED in node.properties)) return;
      delete node.properties[NOT_GUESSED];
      const classes = (node.properties.className as string[]).filter((c) => c !== "no-highlight");
      if (classes.length > 0) node.properties.className = classes;
      else delete node.properties.className;
    });
  };
}

export const rehypePlugins: PluggableList = [
  rehypeRaw,
  rehypeGuessShortOnly,
  [rehypeHighlight, highlightOptions],
  rehypeGuessMarksOff,
  rehypeKatex,
  rehypeInertHtml,
];

/** What one block render needs to know about the rest of the document. */
export interface BlockRenderData {
  /** Document-wide number and re-reference count of each footnote call, in order. */
  footnoteCalls?: readonly { number: number; reuse: number }[];
  /** The block is the whole note: its own footnote section stays. */
  keepFootnotes?: boolean;
  /** Render only the footnote section (the synthetic footer tree). */
  footerOnly?: boolean;
  /**
   * Earlier blocks already opened an element: the HTML parser has left its
   * start-of-document state, in which it ignores stray end tags.
   */
  afterElements?: boolean;
  /** Set by the render: whether the block yields any top-level node. */
  hasNodes?: boolean;
  /**
   * Set by the render of a block without raw HTML: the HTML parser would
   * still be skipping the line break that may follow a `<pre>` start tag.
   */
  skipsNewline?: boolean;
}

declare module "vfile" {
  interface DataMap {
    previewBlock: BlockRenderData;
  }
}

const CLOBBER = "user-content-";

function isFootnoteSection(node: ElementContent | undefined): node is Element {
  return node?.type === "element" && node.tagName === "section" && node.properties.dataFootnotes === true;
}

/**
 * Runs between remark-rehype and rehype-raw, while every element still comes
 * from Markdown (raw HTML is not parsed yet, so it cannot imitate one).
 */
function rehypeBlockContext() {
  return (tree: HastRoot, file: VFile) => {
    const data = file.data.previewBlock;
    if (!data) return;
    const children = tree.children as ElementContent[];
    const last = children[children.length - 1];
    if (data.footerOnly) {
      tree.children = isFootnoteSection(last) ? [last] : [];
      data.hasNodes = tree.children.length > 0;
      leaveDocumentStart(tree, data);
      return;
    }
    // A block's own footnote section is dropped: the document's one is
    // rendered once, after the last block.
    if (isFootnoteSection(last) && !data.keepFootnotes) children.splice(children.length - 2, 2);
    // Counted before rehype-raw, which may turn a node into nothing while
    // the whole-document render still keeps the line breaks around it.
    data.hasNodes = children.length > 0;
    leaveDocumentStart(tree, data);
    const calls = data.footnoteCalls;
    if (!calls || calls.length === 0) return;
    let index = 0;
    visit(tree, "element", (node: Element) => {
      if (node.tagName !== "a" || node.properties.dataFootnoteRef !== true) return;
      const call = calls[index++];
      if (!call) return;
      const safeId = String(node.properties.href).slice(`#${CLOBBER}fn-`.length);
      node.properties.id = `${CLOBBER}fnref-${safeId}${call.reuse > 1 ? `-${call.reuse}` : ""}`;
      node.children = [{ type: "text", value: String(call.number) }];
    });
  };
}

const SENTINEL = "dataPreviewDocumentStart";

// An empty element in front of the block moves the HTML parser on from its
// start-of-document state, as the blocks before it did in the whole note;
// it is taken out again once the raw HTML is parsed.
function leaveDocumentStart(tree: HastRoot, data: BlockRenderData) {
  if (!data.afterElements) return;
  tree.children.unshift({ type: "element", tagName: "p", properties: { [SENTINEL]: true }, children: [] });
}

function rehypeDropSentinel() {
  return (tree: HastRoot, file: VFile) => {
    if (!file.data.previewBlock?.afterElements) return;
    const first = tree.children[0];
    if (first?.type === "element" && first.tagName === "p" && SENTINEL in first.properties) tree.children.shift();
  };
}

// rehype-raw re-parses a block through the HTML parser. A block of Markdown
// alone comes out of that almost unchanged, so the few things the parser
// would do to it are done here instead, which is most of the saving on long
// notes. Raw HTML, and links nested in links (a footnote call in a link's
// text), still go through the parser.
function rehypeRawWhenPresent() {
  return (tree: HastRoot, file: VFile) => {
    if (needsHtmlParser(tree)) return raw(tree, { file }) as HastRoot;
    let skipNewline = false;
    visitTokens(tree, {
      start(node) {
        // A `true` data attribute comes back from the parser as an empty one.
        for (const name in node.properties) {
          if (name.startsWith("data") && node.properties[name] === true) node.properties[name] = "";
        }
        // The parser drops a line break right after `<pre>`: the next text,
        // unless an end tag comes first.
        if (node.tagName === "pre") skipNewline = true;
      },
      end() {
        skipNewline = false;
      },
      text(node) {
        if (node.value === "" || !skipNewline) return;
        skipNewline = false;
        if (node.value.charCodeAt(0) === 10) node.value = node.value.slice(1);
      },
    });
    const data = file.data.previewBlock;
    if (data) data.skipsNewline = skipNewline;
    return tree;
  };
}

function needsHtmlParser(tree: HastRoot): boolean {
  let needed = false;
  visit(tree, (node, _index, parent) => {
    if (node.type === "raw") needed = true;
    else if (node.type === "element" && node.tagName === "a") {
      visit(node, "element", (inner: Element) => {
        if (inner !== node && inner.tagName === "a") needed = true;
      });
    }
    void parent;
    return needed ? false : undefined;
  });
  return needed;
}

const VOID_ELEMENTS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);

/** Walks a tree as the HTML parser would receive it: start tags, texts, end tags. */
function visitTokens(
  node: HastRoot | ElementContent,
  on: { start(node: Element): void; end(): void; text(node: { value: string }): void },
) {
  if (node.type === "text") {
    on.text(node);
    return;
  }
  if (node.type === "element") on.start(node);
  if (node.type === "element" || node.type === "root") {
    for (const child of node.children as ElementContent[]) visitTokens(child, on);
  }
  if (node.type === "element" && !VOID_ELEMENTS.has(node.tagName)) on.end();
}

// The same steps as `rehypePlugins`, with the block's context around them.
const processor = unified()
  .use(remarkParse)
  .use(remarkPlugins)
  .use(remarkRehype, { allowDangerousHtml: true })
  .use(rehypeBlockContext)
  .use(rehypeRawWhenPresent)
  .use(rehypeGuessShortOnly)
  .use(rehypeHighlight, highlightOptions)
  .use(rehypeGuessMarksOff)
  .use(rehypeKatex)
  .use(rehypeInertHtml)
  .use(rehypeDropSentinel)
  .freeze();

export function parseMarkdown(text: string): MdastRoot {
  return processor.parse(text);
}

const PROBE = "dataPreviewProbe";

/**
 * Whether the raw HTML of a parsed block leaves the HTML parser with
 * something open (an element, a formatting element it will reopen, a table
 * it fosters content out of, a script it reads text into), so that the
 * blocks after it would be parsed inside it. A probe element goes through
 * the parser after the block, in the state of a block in mid-note: it must
 * come out as the last top-level node, untouched.
 */
export function probeRawHtml(tree: MdastRoot): { leavesOpen: boolean; skipsNewline: boolean } {
  const parsed = probeProcessor.runSync(structuredClone(tree)) as HastRoot;
  const last = parsed.children[parsed.children.length - 1];
  const probe = last?.type === "element" && last.tagName === "span" && PROBE in last.properties ? last : null;
  const text = probe && probe.children.length === 1 && probe.children[0].type === "text" ? probe.children[0].value : null;
  // A parser still skipping the line break after a `<pre>` eats the probe's.
  return { leavesOpen: text !== "\nx" && text !== "x", skipsNewline: text === "x" };
}

function rehypeProbe() {
  return (tree: HastRoot) => {
    const children = tree.children as ElementContent[];
    if (isFootnoteSection(children[children.length - 1])) children.splice(children.length - 2, 2);
    leaveDocumentStart(tree, { afterElements: true });
    tree.children.push({
      type: "element",
      tagName: "span",
      properties: { [PROBE]: true },
      children: [{ type: "text", value: "\nx" }],
    });
  };
}

// The same steps as a render up to the HTML parser, which is all the probe needs.
const probeProcessor = unified()
  .use(remarkParse)
  .use(remarkPlugins)
  .use(remarkRehype, { allowDangerousHtml: true })
  .use(rehypeProbe)
  .use(rehypeRaw)
  .freeze();

export interface RenderedHeading {
  level: number;
  /** Plain text of the heading's rendered content. */
  text: string;
  /** Level and text as headings are counted by: "2::intro". */
  countKey: string;
}

/** The property that numbers a block's headings in document order, read by the heading component. */
export const HEADING_INDEX = "dataHeadingIndex";

export interface RenderedBlock {
  /** Names this output for as long as it is in use. */
  id: number;
  /** The rendered tree; let go of once it has been turned into elements elsewhere. */
  hast: HastRoot | null;
  /** False for a block that yields no node at all (definitions only). */
  hasNodes: boolean;
  /** See `BlockRenderData.skipsNewline`; unknown when the block went through the parser. */
  skipsNewline: boolean | undefined;
  headings: RenderedHeading[];
  /** Lines of the source it was rendered from: what a stand-in for it is sized by until it is shown. */
  lines?: number;
  /** The line each top-level element starts on, counted from the block's first line. */
  elementLines?: number[];
}

let lastBlockId = 0;

const HEADING_TAG = /^h[1-6]$/;

/** Text of a tree as the reader sees it: its text nodes, comments left out. */
export function hastText(node: HastRoot | ElementContent): string {
  if (node.type === "text") return node.value;
  if (node.type !== "element" && node.type !== "root") return "";
  let text = "";
  for (const child of node.children) text += hastText(child as ElementContent);
  return text;
}

/** Renders a parsed block (the tree is consumed) into an HTML tree with its headings listed. */
export function renderBlock(tree: MdastRoot, data: BlockRenderData): RenderedBlock {
  const file = new VFile();
  file.data.previewBlock = { ...data };
  const hast = processor.runSync(tree, file) as HastRoot;
  urlsAndRaw(hast);
  const headings: RenderedHeading[] = [];
  visit(hast, "element", (node: Element) => {
    if (!HEADING_TAG.test(node.tagName)) return;
    const level = Number(node.tagName[1]);
    const text = hastText(node);
    node.properties[HEADING_INDEX] = headings.length;
    headings.push({ level, text, countKey: `${level}::${text.trim().toLowerCase()}` });
  });
  const { hasNodes, skipsNewline } = file.data.previewBlock;
  return { id: ++lastBlockId, hast, hasNodes: hasNodes === true, skipsNewline, headings };
}

/**
 * The line each top-level element of a rendered tree starts on, counted
 * from the line after the first `skip` lines of its source (the
 * definitions written in front of a block), never before the element in
 * front of it: an element without a position (one a plugin made), or one
 * the HTML parser moved up (out of a table), starts where that one does.
 */
export function elementStartLines(tree: HastRoot, skip: number): number[] {
  const lines: number[] = [];
  let last = 0;
  for (const node of tree.children) {
    if (node.type !== "element") continue;
    const line = node.position?.start.line;
    if (line !== undefined) last = Math.max(last, line - 1 - skip);
    lines.push(last);
  }
  return lines;
}

/** Drops what only the parser needed: positions, which the page never reads. */
export function withoutPositions(tree: HastRoot): HastRoot {
  visit(tree, (node) => {
    delete node.position;
    if ("data" in node && node.type !== "root") delete node.data;
  });
  return tree;
}
// What react-markdown does after the plugins: unparsed raw HTML becomes
// text, and addresses go through its default filter.
function urlsAndRaw(tree: HastRoot) {
  visit(tree, (node, index, parent) => {
    if (node.type === "raw" && parent && typeof index === "number") {
      parent.children[index] = { type: "text", value: node.value };
      return index;
    }
    if (node.type === "element") {
      for (const key in urlAttributes) {
        if (!Object.hasOwn(urlAttributes, key) || !Object.hasOwn(node.properties, key)) continue;
        const test = urlAttributes[key];
        if (test === null || test.includes(node.tagName)) {
          node.properties[key] = defaultUrlTransform(String(node.properties[key] || ""));
        }
      }
    }
    return undefined;
  });
}

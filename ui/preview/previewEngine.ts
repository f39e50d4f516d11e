// Incremental rendering of a note for the preview. The body is cut into
// top-level blocks; each block is parsed and rendered on its own and its
// output is reused for as long as its text and the few document-wide facts
// it depends on stay the same. Those facts are worked out for the whole
// note on every change, cheaply, so the result is the markup a render of
// the whole document would give:
// - link and footnote definitions anywhere in the note (a block is parsed
//   with the definitions it may refer to written in front of it);
// - footnote numbers and back-reference counts (renumbered per block) and
//   the footnote section (rendered once, from all the definitions);
// - heading ids and occurrence indices (counted over the whole note);
// - constructs that tie blocks together (unclosed fences, lists that go on
//   after a blank line, raw HTML open across blocks) join those blocks.

import type { Definition, FootnoteDefinition, Root, RootContent } from "mdast";
import type { ReactNode } from "react";
import type { Components } from "react-markdown";
import { SKIP, visit } from "unist-util-visit";
import { splitBlocks } from "./blockSplitter";
import { parseFrontMatterCached, type FrontMatterResult } from "./frontMatter";
import { extractOutlineCached, headingIdIndex, type OutlineHeading } from "./outline";
import { leavesHtmlOpen, parseMarkdown, renderBlock, type RenderedBlock } from "./pipeline";
import {
  definitionSource,
  footnoteStubSource,
  referenceCandidates,
  STUB_FENCE,
} from "./referenceContext";
import type { Element } from "hast";

export interface HeadingSlot {
  /** The outline's id, or none when the rendered text matches no entry. */
  id: string | undefined;
  /** Earlier headings with the same level and rendered text. */
  occurrence: number;
}

export type HeadingSlots = ReadonlyMap<Element, HeadingSlot>;

export interface PreviewUnit {
  /** React key, kept by the block across edits of its text. */
  key: string;
  content: ReactNode;
  slots: HeadingSlots;
  /** The line break a whole-document render puts between top-level nodes. */
  leadingNewline: boolean;
}

export interface PreviewDocument {
  source: string;
  frontMatter: FrontMatterResult;
  body: string;
  outline: OutlineHeading[];
  units: PreviewUnit[];
}

/** Facts of a text parsed on its own. */
interface BlockInfo {
  tree: Root | undefined;
  linkDefinitions: Map<string, Definition>;
  footnoteIds: string[];
  candidates: ReturnType<typeof referenceCandidates>;
  /** Ends inside a fence, a "$$" block or an HTML block that runs to a marker. */
  open: boolean;
  /**
   * Ends with a list, or with indented code, after which the parser reads
   * a list marker as text when the item would be empty or not start at 1.
   */
  endsWithList: boolean;
  endsWithHtml: boolean;
  endsBlank: boolean;
  /** Raw HTML leaves something open that would take in the blocks after it. */
  htmlOpen: boolean;
  /** Whether the HTML parser meets a start tag in this text. */
  opensElement: boolean;
  /** The first start tag is a table part, which changes how the parser reads the rest of a note. */
  startsWithTablePart: boolean;
}

/** A text parsed with its context in front of it. */
interface ParsedBlock {
  serial: number;
  tree: Root | undefined;
  footnoteCalls: string[];
  footnoteDefinitions: Map<string, FootnoteDefinition>;
}

interface RenderEntry {
  rendered: RenderedBlock;
}

interface FootnoteCall {
  number: number;
  reuse: number;
}

/** Keeps what the last update used; drops the rest on the next one. */
class GenerationCache<V> {
  private current = new Map<string, V>();
  private previous = new Map<string, V>();

  get(key: string): V | undefined {
    let value = this.current.get(key);
    if (value === undefined) {
      value = this.previous.get(key);
      if (value !== undefined) this.current.set(key, value);
    }
    return value;
  }

  set(key: string, value: V) {
    this.current.set(key, value);
  }

  advance() {
    this.previous = this.current;
    this.current = new Map();
  }
}

const TABLE_PARTS = new Set(["caption", "colgroup", "col", "tbody", "tfoot", "thead", "tr", "td", "th"]);

const LIST_MARKER = /^ {0,3}([-+*]|\d{1,9}[.)])([ \t]|\r?$)/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
const MATH_OPEN = /^ {0,3}(\$\$+)/;
const HTML_UNTIL_MARKER: [RegExp, RegExp][] = [
  [/^ {0,3}<(script|pre|style|textarea)([\s>]|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

/** Name of the first start tag in raw HTML, comments skipped. */
function firstStartTag(html: string): string | null {
  const match = /<([A-Za-z][^\t\n\f\r />]*)/.exec(html.replace(/<!--[\s\S]*?(?:-->|$)/g, ""));
  return match ? match[1].toLowerCase() : null;
}

function firstLine(text: string): string {
  const end = text.indexOf("\n");
  return end < 0 ? text : text.slice(0, end);
}

function endsWithBlankLine(text: string): boolean {
  const lines = text.split("\n");
  // "a\n\n" splits into "a", "", "": the line before the final break is blank.
  return lines.length >= 3 && lines[lines.length - 1] === "" && lines[lines.length - 2].trim() === "";
}

function closedBy(line: string, char: string, size: number): boolean {
  const match = /^ {0,3}(\S+?)[ \t]*\r?$/.exec(line);
  if (!match) return false;
  const run = match[1];
  return run.length >= size && [...run].every((c) => c === char);
}

function isFenced(node: RootContent, text: string): boolean {
  const start = node.position?.start;
  if (!start || start.offset === undefined) return true;
  return FENCE_OPEN.test(text.slice(start.offset - (start.column - 1)));
}

/** Whether the last top-level node runs on past the end of its text. */
function runsOn(node: RootContent | undefined, text: string): boolean {
  if (!node?.position) return false;
  const start = node.position.start.offset ?? 0;
  const end = node.position.end.offset ?? text.length;
  const source = text.slice(start - (node.position.start.column - 1), end);
  const lines = source.split("\n");
  const head = lines[0];
  if (node.type === "code" || node.type === "math") {
    const open = (node.type === "code" ? FENCE_OPEN : MATH_OPEN).exec(head);
    if (!open) return false;
    return lines.length < 2 || !closedBy(lines[lines.length - 1], open[1][0], open[1].length);
  }
  if (node.type === "html") {
    for (const [opener, closer] of HTML_UNTIL_MARKER) {
      const match = opener.exec(head);
      if (match) return !closer.test(source.slice(match[0].length));
    }
  }
  return false;
}

export class PreviewEngine {
  private readonly infos = new GenerationCache<BlockInfo>();
  private readonly parses = new GenerationCache<ParsedBlock>();
  private readonly renders = new GenerationCache<RenderEntry>();
  private serial = 0;
  private last: PreviewDocument | null = null;
  private lastTexts: string[] = [];
  private lastKeys: string[] = [];
  private slotsByKey = new Map<string, { signature: string; slots: HeadingSlots }>();

  constructor(
    private readonly components: Components,
    private readonly headingLevels: ReadonlyMap<unknown, number>,
    private readonly readText: (children: ReactNode) => string,
  ) {}

  update(source: string): PreviewDocument {
    if (this.last && this.last.source === source) return this.last;
    const frontMatter = parseFrontMatterCached(source);
    const body = frontMatter.body;
    const outline = extractOutlineCached(source);

    const starts = splitBlocks(body);
    let texts = this.join(starts.map((start, i) => body.slice(start, starts[i + 1] ?? body.length)));
    let infos = texts.map((text) => this.info(text));
    // Raw HTML still open at the end of the note also wraps the footnote
    // section: then the note is rendered in one piece, section included.
    // So does a note whose very first tag is a table part ("<td>"): the
    // parser then reads everything after it in table mode.
    const lastInfo = infos[infos.length - 1];
    const wholeNote =
      (lastInfo !== undefined && lastInfo.htmlOpen && body.includes("[^")) ||
      infos.find((info) => info.opensElement)?.startsWithTablePart === true;
    if (wholeNote) {
      texts = [body];
      infos = [this.info(body)];
    }

    // First definition of each identifier wins, wherever it is.
    const linkOwner = new Map<string, number>();
    const linkDefinitions = new Map<string, Definition>();
    const footnoteOwner = new Map<string, number>();
    infos.forEach((info, index) => {
      for (const [id, definition] of info.linkDefinitions) {
        if (linkOwner.has(id)) continue;
        linkOwner.set(id, index);
        linkDefinitions.set(id, definition);
      }
      for (const id of info.footnoteIds) if (!footnoteOwner.has(id)) footnoteOwner.set(id, index);
    });

    const sources = texts.map((text, index) => {
      const info = infos[index];
      const links = [...info.candidates.links].filter((id) => (linkOwner.get(id) ?? index) !== index).sort();
      const notes = [...info.candidates.footnotes].filter((id) => (footnoteOwner.get(id) ?? index) !== index).sort();
      if (links.length === 0 && notes.length === 0) return text;
      let prefix = links.map((id) => definitionSource(linkDefinitions.get(id)!)).join("");
      prefix += notes.map(footnoteStubSource).join("");
      if (notes.length > 0 && /^[\s]/.test(text)) prefix += "\n" + STUB_FENCE;
      return prefix + "\n" + text;
    });
    const parsed = sources.map((full, index) => this.parsed(full, sources[index] === texts[index] ? infos[index] : undefined));

    // Footnote numbers in order of first call, as the whole-document render gives them.
    const numbers = new Map<string, number>();
    const reuses = new Map<string, number>();
    const callOrder: string[] = [];
    const calls = parsed.map((block) =>
      block.footnoteCalls.map((id): FootnoteCall => {
        const key = id.toUpperCase();
        callOrder.push(id);
        if (!numbers.has(key)) numbers.set(key, numbers.size + 1);
        const reuse = (reuses.get(key) ?? 0) + 1;
        reuses.set(key, reuse);
        return { number: numbers.get(key)!, reuse };
      }),
    );

    let afterElements = false;
    const rendered: { text: string; block: RenderedBlock }[] = parsed.map((block, index) => {
      const signature = calls[index].map((call) => `${call.number}.${call.reuse}`).join(",");
      const key = `${sources[index]}\u0000${signature}\u0000${afterElements}`;
      const data = wholeNote ? { keepFootnotes: true } : { footnoteCalls: calls[index], afterElements };
      afterElements ||= infos[index].opensElement;
      let entry = this.renders.get(key);
      if (!entry) {
        const tree = block.tree ?? parseMarkdown(sources[index]);
        block.tree = undefined;
        entry = { rendered: this.render(tree, data) };
        this.renders.set(key, entry);
      }
      return { text: texts[index], block: entry.rendered };
    });

    if (callOrder.length > 0 && !wholeNote) {
      rendered.push({
        text: "\u0000footnotes",
        block: this.footer(callOrder, footnoteOwner, parsed, linkDefinitions),
      });
    }

    const units = this.units(rendered, outline);
    this.infos.advance();
    this.parses.advance();
    this.renders.advance();
    this.last = { source, frontMatter, body, outline, units };
    return this.last;
  }

  private render(tree: Root, data: Parameters<typeof renderBlock>[1]): RenderedBlock {
    return renderBlock(tree, data, this.components, this.headingLevels, this.readText);
  }

  /** Joins blocks that the parse shows to belong together. */
  private join(texts: string[]): string[] {
    const joined: string[] = [];
    let i = 0;
    while (i < texts.length) {
      let text = texts[i];
      let next = i + 1;
      // Raw HTML left open is joined with more and more of what follows, in
      // doubling steps, until it closes: few checks even when it never does.
      let grow = 1;
      while (next < texts.length) {
        const info = this.info(text);
        let take = 0;
        if (
          info.open ||
          (info.endsWithList && LIST_MARKER.test(firstLine(texts[next]))) ||
          (info.endsWithHtml && !info.endsBlank)
        ) {
          take = 1;
        } else if (info.htmlOpen) {
          take = grow;
          grow *= 2;
        }
        if (take === 0) break;
        const end = Math.min(texts.length, next + take);
        text += texts.slice(next, end).join("");
        next = end;
      }
      joined.push(text);
      i = next;
    }
    return joined;
  }

  private info(text: string): BlockInfo {
    const cached = this.infos.get(text);
    if (cached) return cached;
    const tree = parseMarkdown(text);
    const linkDefinitions = new Map<string, Definition>();
    const footnoteIds: string[] = [];
    let hasHtml = false;
    visit(tree, (node) => {
      if (node.type === "definition") {
        if (!linkDefinitions.has(node.identifier)) {
          linkDefinitions.set(node.identifier, {
            type: "definition",
            identifier: node.identifier,
            label: node.label,
            url: node.url,
            title: node.title,
          });
        }
      } else if (node.type === "footnoteDefinition") {
        footnoteIds.push(node.identifier);
      } else if (node.type === "html") {
        hasHtml = true;
      }
    });
    let opensElement = false;
    let startsWithTablePart = false;
    for (const child of tree.children) {
      if (child.type === "definition" || child.type === "footnoteDefinition") continue;
      if (child.type === "html") {
        const tag = firstStartTag(child.value);
        if (tag === null) continue;
        startsWithTablePart = TABLE_PARTS.has(tag);
      }
      opensElement = true;
      break;
    }
    const last = tree.children[tree.children.length - 1];
    const info: BlockInfo = {
      tree,
      linkDefinitions,
      footnoteIds,
      candidates: referenceCandidates(text),
      open: runsOn(last, text),
      endsWithList: last?.type === "list" || (last?.type === "code" && !runsOn(last, text) && !isFenced(last, text)),
      endsWithHtml: last?.type === "html",
      endsBlank: endsWithBlankLine(text),
      htmlOpen: hasHtml && leavesHtmlOpen(tree),
      opensElement,
      startsWithTablePart,
    };
    this.infos.set(text, info);
    return info;
  }

  private parsed(full: string, info: BlockInfo | undefined): ParsedBlock {
    const cached = this.parses.get(full);
    if (cached) return cached;
    let tree = info?.tree;
    if (info) info.tree = undefined;
    tree ??= parseMarkdown(full);
    const footnoteCalls: string[] = [];
    const footnoteDefinitions = new Map<string, FootnoteDefinition>();
    visit(tree, (node) => {
      if (node.type === "footnoteDefinition") {
        if (!footnoteDefinitions.has(node.identifier)) footnoteDefinitions.set(node.identifier, structuredClone(node));
        return SKIP;
      }
      if (node.type === "footnoteReference") footnoteCalls.push(node.identifier);
      return undefined;
    });
    const block: ParsedBlock = { serial: ++this.serial, tree, footnoteCalls, footnoteDefinitions };
    this.parses.set(full, block);
    return block;
  }

  /**
   * The footnote section: the calls in document order and every definition
   * go through the same conversion as in a whole-document render, and only
   * the section is kept.
   */
  private footer(
    callOrder: string[],
    footnoteOwner: Map<string, number>,
    parsed: ParsedBlock[],
    linkDefinitions: Map<string, Definition>,
  ): RenderedBlock {
    const owners = [...footnoteOwner].map(([id, index]) => `${id}@${parsed[index].serial}`);
    const links = [...linkDefinitions.values()].map(definitionSource);
    const key = `\u0000footer\u0000${callOrder.join("\u0001")}\u0000${owners.join("\u0001")}\u0000${links.join("")}`;
    const cached = this.renders.get(key);
    if (cached) return cached.rendered;
    const definitions: RootContent[] = [];
    for (const [id, index] of footnoteOwner) {
      const definition = parsed[index].footnoteDefinitions.get(id);
      if (definition) definitions.push(structuredClone(definition));
    }
    const tree: Root = {
      type: "root",
      children: [
        {
          type: "paragraph",
          children: callOrder.map((id) => ({ type: "footnoteReference", identifier: id, label: id })),
        },
        ...[...linkDefinitions.values()].map((definition) => structuredClone(definition)),
        ...definitions,
      ],
    };
    const rendered = this.render(tree, { footerOnly: true, afterElements: true });
    this.renders.set(key, { rendered });
    return rendered;
  }

  /** Heading slots, separators and React keys for the rendered blocks. */
  private units(rendered: { text: string; block: RenderedBlock }[], outline: OutlineHeading[]): PreviewUnit[] {
    const keys = this.keysFor(rendered.map((unit) => unit.text));
    const idOf = headingIdIndex(outline);
    const seen = new Map<string, number>();
    const slotsByKey = new Map<string, { signature: string; slots: HeadingSlots }>();
    let anyNodes = false;
    const units = rendered.map(({ block }, index): PreviewUnit => {
      const key = keys[index];
      const slots = new Map<Element, HeadingSlot>();
      let signature = "";
      for (const heading of block.headings) {
        const countKey = `${heading.level}::${heading.text.trim().toLowerCase()}`;
        const occurrence = seen.get(countKey) ?? 0;
        seen.set(countKey, occurrence + 1);
        const id = idOf(heading.level, heading.text, occurrence);
        slots.set(heading.node, { id, occurrence });
        signature += `${id ?? ""}\u0000${occurrence}\u0001`;
      }
      const previous = this.slotsByKey.get(key);
      const stable =
        previous && previous.signature === signature && block.headings.every((h) => previous.slots.has(h.node))
          ? previous
          : { signature, slots };
      slotsByKey.set(key, stable);
      const leadingNewline = anyNodes && block.hasNodes;
      anyNodes ||= block.hasNodes;
      return { key, content: block.content, slots: stable.slots, leadingNewline };
    });
    this.slotsByKey = slotsByKey;
    return units;
  }

  /**
   * Blocks keep their key while they are edited: unchanged blocks at the
   * start and the end keep theirs, the changed ones in between take over the
   * keys of the blocks they replace, in order.
   */
  private keysFor(texts: string[]): string[] {
    const before = this.lastTexts;
    const beforeKeys = this.lastKeys;
    let head = 0;
    while (head < texts.length && head < before.length && texts[head] === before[head]) head++;
    let tail = 0;
    while (
      tail < texts.length - head &&
      tail < before.length - head &&
      texts[texts.length - 1 - tail] === before[before.length - 1 - tail]
    ) {
      tail++;
    }
    const keys: string[] = [];
    for (let i = 0; i < texts.length; i++) {
      if (i < head) keys.push(beforeKeys[i]);
      else if (i >= texts.length - tail) keys.push(beforeKeys[before.length - (texts.length - i)]);
      else if (head + (i - head) < before.length - tail) keys.push(beforeKeys[i]);
      else keys.push(`b${++this.serial}`);
    }
    this.lastTexts = texts;
    this.lastKeys = keys;
    return keys;
  }
}

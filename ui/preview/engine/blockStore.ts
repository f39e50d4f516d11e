// The blocks the engine knows, by text: what each one's parse on its own
// shows, and its parses with a context in front. Owned by one engine; a
// block is kept while the last two updates used it.

import type { Definition, FootnoteDefinition, Root } from "mdast";
import { SKIP, visit } from "unist-util-visit";
import { parseMarkdown, type RenderedBlock } from "../pipeline";
import { referenceCandidates, type ReferenceCandidates } from "../referenceContext";
import { endsWithBlankLine, NO_FACTS, structureFacts, type StructureFacts } from "./blockFacts";

/** A block's text and what its parse on its own shows; kept while in use. */
export interface BlockInfo extends StructureFacts {
  text: string;
  /** Last update that used it. */
  used: number;
  /** The parse, until a render takes it. */
  tree: Root | undefined;
  linkDefinitions: Map<string, Definition>;
  footnoteIds: string[];
  candidates: ReferenceCandidates;
  endsBlank: boolean;
  /**
   * False until the structure facts are known. A block that refers to
   * definitions but holds none is not parsed on its own: its facts come
   * from its one parse with the context in front.
   */
  ready: boolean;
  /** Context written in front of the text, and the definitions (by identity) it was made from. */
  prefix: string;
  prefixIndex: object | null;
  /** Parses with a given context in front. */
  variants: Map<string, ParsedBlock>;
}

/** A text parsed with its context in front of it. */
export interface ParsedBlock {
  serial: number;
  tree: Root | undefined;
  footnoteCalls: string[];
  footnoteDefinitions: Map<string, FootnoteDefinition>;
  /** The last render and what it was made for. */
  rendered: { signature: string; afterElements: boolean; wholeNote: boolean; block: RenderedBlock } | null;
}

// A line where a definition could start: "[" after nothing but indentation,
// block quote markers and list markers. Blocks without one hold none.
const MAY_DEFINE = /^[ \t>]*(?:(?:[-+*]|\d{1,9}[.)])[ \t]+[ \t>]*)*\[/m;

export const holdsDefinitions = (info: BlockInfo) => info.linkDefinitions.size > 0 || info.footnoteIds.length > 0;

export class BlockStore {
  private readonly infos = new Map<string, BlockInfo>();
  private generation = 0;

  constructor(private readonly nextSerial: () => number) {}

  /** Starts an update: what it uses is marked with its number. */
  nextUpdate() {
    this.generation++;
  }

  /** The number of the update under way. */
  get update(): number {
    return this.generation;
  }

  use(info: BlockInfo) {
    info.used = this.generation;
  }

  get size(): number {
    return this.infos.size;
  }

  /** The block with this text if known, not marked as used. */
  known(text: string): BlockInfo | undefined {
    return this.infos.get(text);
  }

  /** The block with this text, parsed on its own if it is new. */
  info(text: string): BlockInfo {
    const cached = this.infos.get(text);
    if (cached) {
      cached.used = this.generation;
      return cached;
    }
    const candidates = referenceCandidates(text);
    const light = (candidates.links.size > 0 || candidates.footnotes.size > 0) && !MAY_DEFINE.test(text);
    const tree = light ? undefined : parseMarkdown(text);
    const linkDefinitions = new Map<string, Definition>();
    const footnoteIds: string[] = [];
    if (tree) {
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
        }
      });
    }
    const info: BlockInfo = {
      text,
      used: this.generation,
      tree,
      linkDefinitions,
      footnoteIds,
      candidates,
      ...(tree ? structureFacts(tree, text) : NO_FACTS),
      endsBlank: endsWithBlankLine(text),
      ready: tree !== undefined,
      prefix: "",
      prefixIndex: null,
      variants: new Map(),
    };
    this.infos.set(text, info);
    return info;
  }

  /** The block parsed with `prefix` in front; one context at a time is kept per block. */
  parsed(info: BlockInfo, prefix: string): ParsedBlock {
    const cached = info.variants.get(prefix);
    if (cached) return cached;
    let tree = prefix === "" ? info.tree : undefined;
    if (prefix === "") info.tree = undefined;
    tree ??= parseMarkdown(prefix + info.text);
    const footnoteCalls: string[] = [];
    const footnoteDefinitions = new Map<string, FootnoteDefinition>();
    visit(tree, (node) => {
      if (node.type === "footnoteDefinition") {
        // The context's stubs only make calls recognised; they define nothing.
        const inPrefix = (node.position?.start.offset ?? prefix.length) < prefix.length;
        if (!inPrefix && !footnoteDefinitions.has(node.identifier)) {
          footnoteDefinitions.set(node.identifier, structuredClone(node));
        }
        return SKIP;
      }
      if (node.type === "footnoteReference") footnoteCalls.push(node.identifier);
      return undefined;
    });
    const block: ParsedBlock = { serial: this.nextSerial(), tree, footnoteCalls, footnoteDefinitions, rendered: null };
    info.variants.clear();
    info.variants.set(prefix, block);
    return block;
  }

  /** Learns the structure facts of a block not parsed on its own, from its parse with `prefix` in front. */
  withFacts(info: BlockInfo, prefix: string): BlockInfo {
    const block = this.parsed(info, prefix);
    block.tree ??= parseMarkdown(prefix + info.text);
    Object.assign(info, structureFacts(block.tree, prefix + info.text));
    info.ready = true;
    return info;
  }

  /** Drops the blocks the last two updates did not use, once there are many more than the `inUse`. */
  sweep(inUse: number) {
    if (this.infos.size <= 2 * inUse + 64) return;
    for (const [text, info] of this.infos) if (info.used < this.generation - 1) this.infos.delete(text);
  }
}

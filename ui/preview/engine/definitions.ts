// Link and footnote definitions act across the whole note: which block holds
// the first definition of each identifier, and the context a block is parsed
// with so that it sees the definitions of other blocks.

import type { Definition } from "mdast";
import { definitionSource, footnoteStubSource, STUB_FENCE } from "../referenceContext";
import { holdsDefinitions, type BlockInfo } from "./blockStore";

/** Which block holds the first definition of each identifier. */
export interface DefinitionIndex {
  holders: BlockInfo[];
  linkOwner: Map<string, BlockInfo>;
  linkDefinitions: Map<string, Definition>;
  footnoteOwner: Map<string, BlockInfo>;
}

/** The indexes of the last holders met; the same object while the holders do not change. */
export class DefinitionIndexes {
  private recent: DefinitionIndex[] = [];

  of(blocks: readonly BlockInfo[]): DefinitionIndex {
    const holders = blocks.filter(holdsDefinitions);
    for (const index of this.recent) {
      if (index.holders.length === holders.length && index.holders.every((info, i) => info === holders[i])) return index;
    }
    // First definition of each identifier wins, wherever it is.
    const linkOwner = new Map<string, BlockInfo>();
    const linkDefinitions = new Map<string, Definition>();
    const footnoteOwner = new Map<string, BlockInfo>();
    for (const info of holders) {
      for (const [id, definition] of info.linkDefinitions) {
        if (linkOwner.has(id)) continue;
        linkOwner.set(id, info);
        linkDefinitions.set(id, definition);
      }
      for (const id of info.footnoteIds) if (!footnoteOwner.has(id)) footnoteOwner.set(id, info);
    }
    const index = { holders, linkOwner, linkDefinitions, footnoteOwner };
    this.recent = [index, ...this.recent.slice(0, 1)];
    return index;
  }
}

/** The definitions a block may refer to, written in front of it; kept on the block for the index it was made from. */
export function contextOf(info: BlockInfo, index: DefinitionIndex): string {
  const { links, footnotes } = info.candidates;
  if (links.size === 0 && footnotes.size === 0) return "";
  if (info.prefixIndex === index) return info.prefix;
  const definitions: string[] = [];
  for (const id of links) {
    if ((index.linkOwner.get(id) ?? info) !== info) definitions.push(definitionSource(index.linkDefinitions.get(id)!));
  }
  const stubs: string[] = [];
  for (const id of footnotes) {
    if ((index.footnoteOwner.get(id) ?? info) !== info) stubs.push(footnoteStubSource(id));
  }
  // Link definitions first: after a footnote stub they would only
  // continue its text.
  let prefix = definitions.sort().join("") + stubs.sort().join("");
  if (prefix !== "") {
    if (stubs.length > 0 && /^\s/.test(info.text)) prefix += "\n" + STUB_FENCE;
    prefix += "\n";
  }
  info.prefix = prefix;
  info.prefixIndex = index;
  return prefix;
}

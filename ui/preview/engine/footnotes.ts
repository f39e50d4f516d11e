// Footnotes as a whole-document render gives them: numbered in the order of
// their first call anywhere in the note, each call counted for its back
// reference, and one section at the end made from every definition.

import type { Root, RootContent } from "mdast";
import { renderBlock, type RenderedBlock } from "../pipeline";
import { definitionSource } from "../referenceContext";
import type { BlockInfo, ParsedBlock } from "./blockStore";
import type { DefinitionIndex } from "./definitions";

export interface FootnoteCall {
  number: number;
  reuse: number;
}

export const NO_CALLS: FootnoteCall[] = [];

/** What a block's output depends on of its calls: their numbers and back-reference counts. */
export const callSignature = (calls: FootnoteCall[]) =>
  calls === NO_CALLS ? "" : calls.map((call) => `${call.number}.${call.reuse}`).join(",");

/** Numbers the calls of the blocks of one pass over the note, in order. */
export class FootnoteNumbering {
  private readonly numbers = new Map<string, number>();
  private readonly reuses = new Map<string, number>();
  /** Every call met, in document order. */
  readonly callOrder: string[] = [];

  calls(ids: string[]): FootnoteCall[] {
    if (ids.length === 0) return NO_CALLS;
    return ids.map((id): FootnoteCall => {
      const key = id.toUpperCase();
      this.callOrder.push(id);
      if (!this.numbers.has(key)) this.numbers.set(key, this.numbers.size + 1);
      const reuse = (this.reuses.get(key) ?? 0) + 1;
      this.reuses.set(key, reuse);
      return { number: this.numbers.get(key)!, reuse };
    });
  }
}

/** Footnote sections made, by what they were made from; kept while the last two updates used them. */
export class FooterCache {
  private readonly footers = new Map<string, { used: number; block: RenderedBlock }>();

  /**
   * The footnote section: the calls in document order and every definition
   * go through the same conversion as in a whole-document render, and only
   * the section is kept.
   */
  section(callOrder: string[], index: DefinitionIndex, update: number): RenderedBlock {
    const { footnoteOwner, linkDefinitions } = index;
    const owners: ParsedBlock[] = [];
    const ownerKeys: string[] = [];
    for (const [id, info] of footnoteOwner) {
      const owner = lastParse(info);
      owners.push(owner);
      ownerKeys.push(`${id}@${owner.serial}`);
    }
    const links = [...linkDefinitions.values()].map(definitionSource);
    const key = `${callOrder.join("\u0001")}\u0000${ownerKeys.join("\u0001")}\u0000${links.join("")}`;
    const cached = this.footers.get(key);
    if (cached) {
      cached.used = update;
      return cached.block;
    }
    const definitions: RootContent[] = [];
    let at = 0;
    for (const id of footnoteOwner.keys()) {
      const definition = owners[at++].footnoteDefinitions.get(id);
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
    const block = renderBlock(tree, { footerOnly: true, afterElements: true });
    this.footers.set(key, { used: update, block });
    return block;
  }

  /** Drops the sections the last two updates did not use, once there are a few. */
  sweep(update: number) {
    if (this.footers.size <= 8) return;
    for (const [key, footer] of this.footers) if (footer.used < update - 1) this.footers.delete(key);
  }
}

/** The parse a definition's owner was last rendered from: the one with its current context. */
const lastParse = (info: BlockInfo) => info.variants.get(info.prefix)!;

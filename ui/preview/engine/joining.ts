// Joining cut blocks that the parse shows to belong together (an unclosed
// fence, a list that goes on after a blank line, raw HTML left open) into
// the units that are rendered each on its own.

import { joinsNext, mayJoinNext } from "./blockFacts";
import type { BlockInfo, BlockStore } from "./blockStore";
import type { Budget } from "./budget";
import { contextOf, type DefinitionIndex } from "./definitions";

/** How the last update's cut blocks were joined into units, and what that reading of the note showed. */
export interface UnitLayout {
  readonly joined: readonly BlockInfo[];
  /** Index of the cut block each unit begins with. */
  readonly cuts: readonly number[];
  /** The definitions the blocks were read with. */
  readonly index: DefinitionIndex | null;
  /** The note was rendered block by block, not in one piece. */
  readonly byBlock: boolean;
  /** Index of the first unit that opens an HTML element; Infinity when none does. */
  readonly firstElementUnit: number;
}

export const NO_LAYOUT: UnitLayout = { joined: [], cuts: [], index: null, byBlock: false, firstElementUnit: Infinity };

export interface Joined {
  units: BlockInfo[];
  cuts: number[];
  /** False when out of time or short of blocks: `rest` then holds the blocks not joined yet. */
  complete: boolean;
  rest: BlockInfo[];
  /** How many of the blocks the units take in. */
  end: number;
}

/** A block with its structure facts known, read with the definitions of `index` in front if it needs them. */
export const readyBlock = (store: BlockStore, info: BlockInfo, index: DefinitionIndex) =>
  info.ready ? info : store.withFacts(info, contextOf(info, index));

/**
 * Whether a note read whole, joined into `units`, must be rendered in one
 * piece. Raw HTML still open at its end also wraps the footnote section,
 * which then belongs in the same piece; and when the very first tag is a
 * table part ("<td>"), the parser reads everything after it in table mode.
 */
export function readsAsOnePiece(units: readonly BlockInfo[], body: string): boolean {
  const last = units[units.length - 1];
  return (
    (last !== undefined && last.htmlOpen && body.includes("[^")) ||
    units.find((info) => info.opensElement)?.startsWithTablePart === true
  );
}

/**
 * Joins blocks that the parse shows to belong together. With `pull`, the
 * blocks given are followed by unread ones, which `pull` appends to
 * `blocks`: only as many are read as the last unit takes in. Without
 * `allBlocks`, more blocks follow that are not cut yet.
 */
export function joinBlocks(
  blocks: BlockInfo[],
  index: DefinitionIndex,
  allBlocks: boolean,
  budget: Budget,
  store: BlockStore,
  pull: (() => BlockInfo | undefined) | null = null,
): Joined {
  const joined: BlockInfo[] = [];
  const cuts: number[] = [];
  let i = 0;
  const given = blocks.length;
  const readOn = (info: BlockInfo) => pull !== null && mayJoinNext(info) && pull() !== undefined;
  // Out of time: the blocks not joined yet keep their last output meanwhile.
  const stop = (): Joined => ({ units: joined, cuts, complete: false, rest: blocks.slice(i), end: i });
  while (i < blocks.length && (pull === null || i < given)) {
    if (!blocks[i].ready) {
      if (!budget.allows()) return stop();
      budget.spent();
    }
    let info = readyBlock(store, blocks[i], index);
    let next = i + 1;
    // Raw HTML left open is joined with more and more of what follows, in
    // doubling steps, until it closes: few checks even when it never does.
    let grow = 1;
    while (next < blocks.length || readOn(info)) {
      const joins = joinsNext(info, blocks[next].text);
      if (!joins) break;
      let take = 1;
      if (joins === "growing") {
        take = grow;
        grow *= 2;
      }
      while (pull !== null && blocks.length < next + take && pull() !== undefined);
      // What it joins with is not cut yet: it waits for the next round.
      if (next + take > blocks.length && !allBlocks) return stop();
      const end = Math.min(blocks.length, next + take);
      let text = info.text;
      for (let k = next; k < end; k++) text += blocks[k].text;
      info = readyBlock(store, store.info(text), index);
      next = end;
    }
    // The last block cut so far may still join with the ones not cut yet.
    if (next >= blocks.length && !allBlocks && mayJoinNext(info)) return stop();
    joined.push(info);
    cuts.push(i);
    i = next;
  }
  return { units: joined, cuts, complete: allBlocks, rest: [], end: i };
}

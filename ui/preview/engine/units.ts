// The rendered blocks of one update as the units the preview shows: each
// with its React key (kept by a block while it is edited), its heading
// slots and the line break before it. A unit nothing of which changed is
// the same object as in the last update.

import type { OutlineHeading } from "../outline";
import type { RenderedBlock } from "../pipeline";
import { lineCount } from "./blockFacts";
import { HeadingCounter, NO_SLOTS, type HeadingSlotMemo } from "./headingSlots";
import type { PreviewUnit } from "./previewDocument";

/** The units of an update and the texts they were rendered from; their keys as a list of their own. */
export interface KeyedUnits {
  readonly texts: readonly string[];
  readonly keys: readonly string[];
  readonly units: PreviewUnit[];
}

export const NO_UNITS: KeyedUnits = { texts: [], keys: [], units: [] };

/**
 * Blocks keep their key while they are edited: unchanged blocks at the
 * start and the end keep theirs, the changed ones in between take over the
 * keys of the blocks they replace, in order. `previousAt` tells where an
 * unchanged block stood last time; -1 for the changed ones.
 */
export function keysFor(
  before: KeyedUnits,
  texts: readonly string[],
  newKey: () => string,
): { keys: string[]; previousAt: (index: number) => number } {
  const old = before.texts;
  const oldKeys = before.keys;
  let head = 0;
  while (head < texts.length && head < old.length && texts[head] === old[head]) head++;
  let tail = 0;
  while (tail < texts.length - head && tail < old.length - head && texts[texts.length - 1 - tail] === old[old.length - 1 - tail]) {
    tail++;
  }
  const keys: string[] = [];
  for (let i = 0; i < texts.length; i++) {
    if (i < head) keys.push(oldKeys[i]);
    else if (i >= texts.length - tail) keys.push(oldKeys[old.length - (texts.length - i)]);
    else if (i < old.length - tail) keys.push(oldKeys[i]);
    else keys.push(newKey());
  }
  const shift = old.length - texts.length;
  const previousAt = (index: number) => (index < head ? index : index >= texts.length - tail ? index + shift : -1);
  return { keys, previousAt };
}

/**
 * Heading slots, separators and React keys for the rendered blocks of a
 * pass over the whole note. `skips` tells of each block whether the HTML
 * parser skips the line break after it.
 */
export function layOutUnits(
  before: KeyedUnits,
  texts: string[],
  rendered: RenderedBlock[],
  skips: boolean[],
  outline: OutlineHeading[],
  slotMemo: HeadingSlotMemo,
  newKey: () => string,
  /** The headings counted in the note's start, when that is left unread. */
  countedBefore: ReadonlyMap<string, number> | null = null,
): KeyedUnits {
  const previousUnits = before.units;
  const { keys, previousAt } = keysFor(before, texts, newKey);
  const counter = new HeadingCounter(outline, countedBefore ?? undefined);
  slotMemo.beginPass();
  let anyNodes = countedBefore !== null;
  let skipping = false;
  const units = rendered.map((block, index): PreviewUnit => {
    const key = keys[index];
    block.lines ??= lineCount(texts[index]);
    const slots = block.headings.length > 0 ? slotMemo.settle(key, counter.slotsOf(block.headings)) : NO_SLOTS;
    // The line break between top-level nodes, unless the HTML parser is
    // still skipping the one after a `<pre>` of an earlier block.
    let leadingNewline = false;
    if (block.hasNodes) {
      leadingNewline = anyNodes && !skipping;
      skipping = skips[index];
      anyNodes = true;
    }
    // The same unit object while nothing of it changed, so that whoever
    // compares two updates' units needs only look at which object it is.
    const previous = previousUnits[previousAt(index)];
    if (
      previous !== undefined &&
      previous.key === key &&
      previous.block === block &&
      previous.slots === slots &&
      previous.leadingNewline === leadingNewline
    ) {
      return previous;
    }
    return { key, block, slots, leadingNewline };
  });
  slotMemo.endPass();
  return { texts, keys, units };
}

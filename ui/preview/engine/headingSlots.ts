// Heading ids and occurrence indices, counted over the whole note as a
// whole-document render counts them, and handed to each unit as its slots:
// the same list object while a unit's slots stay the same.

import { headingIdIndex, type OutlineHeading } from "../outline";
import type { RenderedBlock, RenderedHeading } from "../pipeline";
import type { HeadingSlot, HeadingSlots } from "../previewContext";
import type { PreviewUnit } from "./previewDocument";

export const NO_SLOTS: HeadingSlots = [];

export const slotSignature = (slots: HeadingSlots) => slots.map((slot) => `${slot.id ?? ""}\u0000${slot.occurrence}\u0001`).join("");

interface Remembered {
  signature: string;
  slots: HeadingSlots;
}

/** The slots last handed to each unit, by key. */
export class HeadingSlotMemo {
  private byKey = new Map<string, Remembered>();
  private next: Map<string, Remembered> | null = null;

  /** A pass over all the units begins: only the keys it meets are remembered after it. */
  beginPass() {
    this.next = new Map();
  }

  /** The slots for the unit `key`: its last ones when they are the same. */
  settle(key: string, fresh: HeadingSlot[]): HeadingSlots {
    const signature = slotSignature(fresh);
    const previous = this.byKey.get(key);
    const stable = previous && previous.signature === signature ? previous : { signature, slots: fresh };
    this.next!.set(key, stable);
    return stable.slots;
  }

  endPass() {
    this.byKey = this.next!;
    this.next = null;
  }

  /** Outside a pass: the unit `key` now has these slots. */
  remember(key: string, signature: string, slots: HeadingSlots) {
    this.byKey.set(key, { signature, slots });
  }
}

/** Counts headings by their text and level through one pass over the note. */
export class HeadingCounter {
  private readonly idOf: ReturnType<typeof headingIdIndex>;
  private readonly seen: Map<string, number>;

  /** `counted`: the headings met before the first unit, by their count key. */
  constructor(outline: OutlineHeading[], counted?: ReadonlyMap<string, number>) {
    this.idOf = headingIdIndex(outline);
    this.seen = new Map(counted);
  }

  slotsOf(headings: RenderedHeading[]): HeadingSlot[] {
    const slots: HeadingSlot[] = [];
    for (const heading of headings) {
      const occurrence = this.seen.get(heading.countKey) ?? 0;
      this.seen.set(heading.countKey, occurrence + 1);
      slots.push({ id: this.idOf(heading.level, heading.text, occurrence), occurrence });
    }
    return slots;
  }
}

/**
 * The slots of units that replace `old`, rendered as `rendered`, in order:
 * headings keep their ids and counts only if the same ones are counted, in
 * the same order. Null when they are not.
 */
export function slotsTakenOver(old: readonly PreviewUnit[], rendered: readonly RenderedBlock[]): HeadingSlot[] | null {
  const oldSlots: HeadingSlot[] = [];
  const oldCounted: string[] = [];
  for (const unit of old) {
    for (const heading of unit.block.headings) oldCounted.push(heading.countKey);
    for (const slot of unit.slots) oldSlots.push(slot);
  }
  let counted = 0;
  for (const block of rendered) {
    for (const heading of block.headings) if (heading.countKey !== oldCounted[counted++]) return null;
  }
  return counted !== oldCounted.length || oldSlots.length !== counted ? null : oldSlots;
}

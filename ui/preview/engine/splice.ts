// The fast path for typing: an edit inside blocks that hold nothing the rest
// of the note depends on, nor depend on it, changes only those blocks'
// units. They are made anew and spliced into the last update's units; every
// other unit is taken over as it is, with no pass over the whole note.

import { firstAtLeast } from "../blockModel";
import type { FrontMatterResult } from "../frontMatter";
import type { RenderedBlock } from "../pipeline";
import { joinsNext, lineCount } from "./blockFacts";
import { holdsDefinitions, type BlockInfo } from "./blockStore";
import type { BodyStructure } from "./bodyStructure";
import { Budget } from "./budget";
import { contextOf, type DefinitionIndex } from "./definitions";
import type { EngineCaches, EngineState } from "./engineState";
import { NO_CALLS } from "./footnotes";
import { NO_SLOTS, slotSignature, slotsTakenOver } from "./headingSlots";
import { joinBlocks } from "./joining";
import type { PreviewUnit, UnchangedEnds } from "./previewDocument";
import { outputOf } from "./rendering";

export interface Edit {
  source: string;
  frontMatter: FrontMatterResult;
  body: string;
  change: UnchangedEnds;
  through: number;
}

/** A copy of `items` with those from `from` to `to` replaced by `insert`. */
function spliceCopy<T>(items: readonly T[], from: number, to: number, insert: readonly T[]): T[] {
  const out = items.slice(0, from);
  for (const item of insert) out.push(item);
  for (let i = to; i < items.length; i++) out.push(items[i]);
  return out;
}

/**
 * Whether a unit holds nothing the rest of the note depends on or that
 * depends on the rest: no definitions, no footnote calls, no raw HTML left
 * open, and output that stands on its own.
 */
function standsAlone(info: BlockInfo, block: RenderedBlock, index: DefinitionIndex): boolean {
  if (holdsDefinitions(info) || info.htmlOpen) return false;
  if (!block.hasNodes || (block.skipsNewline ?? info.htmlSkipsNewline)) return false;
  const parsed = info.variants.get(contextOf(info, index));
  return parsed !== undefined && parsed.footnoteCalls.length === 0;
}

/**
 * The state after an edit inside blocks that stand alone (see
 * `standsAlone`), that leaves the cuts around it and the headings' count
 * the same; null when the edit is not of that kind.
 */
export function spliceEdit(state: EngineState, structure: BodyStructure, edit: Edit, caches: EngineCaches): EngineState | null {
  const { document: last, layout, cut, keyed } = state;
  const { source, body, change, through } = edit;
  const { index, joined: joinedBefore } = layout;
  const store = caches.blocks;
  if (!last?.complete || last.truncated || !layout.byBlock || !index || structure.outline !== last.outline) return null;
  // Raw HTML left open at the very end turns the whole note into one piece once a footnote call appears.
  if (joinedBefore.length === 0 || joinedBefore[joinedBefore.length - 1].htmlOpen) return null;
  const before = cut.body;
  const oldStarts = cut.starts;
  const starts = structure.parse!.starts;
  // Blocks past the last one read are unread: the edit must be among those read, and ask for no more.
  const read = cut.infos.length;
  const shift = source.length - last.source.length;
  const rest = last.rest && { ...last.rest, from: last.rest.from + shift, to: source.length };
  if (read < oldStarts.length ? !rest || through > rest.from : rest) return null;
  // The cut blocks the edit touches: [first, oldEnd) before, [first, end) now.
  const first = Math.max(0, firstAtLeast(oldStarts, change.head) - 1);
  const oldEnd = firstAtLeast(oldStarts, before.length - change.tail);
  const end = firstAtLeast(starts, body.length - change.tail);
  if (first !== Math.max(0, firstAtLeast(starts, change.head) - 1) || oldEnd <= first || end <= first) return null;
  if (oldEnd > read || oldStarts.length - oldEnd !== starts.length - end) return null;
  if (oldEnd < oldStarts.length && oldStarts[oldEnd] + body.length - before.length !== starts[end]) return null;
  // The units those blocks made: [u0, u1).
  const cuts = layout.cuts;
  const u0 = firstAtLeast(cuts, first);
  const u1 = firstAtLeast(cuts, oldEnd);
  if (cuts[u0] !== first || (u1 < cuts.length && cuts[u1] !== oldEnd)) return null;
  // Which unit opens the first element tells how the rest is read: it must come before.
  if (layout.firstElementUnit >= u0) return null;
  const oldUnits = keyed.units;
  for (let u = u0; u < u1; u++) if (!standsAlone(joinedBefore[u], oldUnits[u].block, index)) return null;

  const fresh: BlockInfo[] = [];
  for (let i = first; i < end; i++) {
    const info = store.info(body.slice(starts[i], starts[i + 1] ?? body.length));
    // Definitions change what other blocks mean.
    if (holdsDefinitions(info)) return null;
    fresh.push(info);
  }
  if (u0 > 0 && joinsNext(joinedBefore[u0 - 1], fresh[0].text)) return null;
  const joined = joinBlocks(fresh, index, true, new Budget(Infinity), store);
  const units = joined.units;
  if (end < starts.length && joinsNext(units[units.length - 1], body.slice(starts[end], starts[end + 1] ?? body.length))) return null;
  const rendered: RenderedBlock[] = [];
  for (const info of units) {
    const prefix = contextOf(info, index);
    const block = info.variants.get(prefix) ?? store.parsed(info, prefix);
    const result = outputOf(block, prefix, info.text, NO_CALLS, true, false);
    if (!standsAlone(info, result, index)) return null;
    rendered.push(result);
  }
  const oldSlots = slotsTakenOver(oldUnits.slice(u0, u1), rendered);
  if (!oldSlots) return null;

  const oldCount = u1 - u0;
  const made: PreviewUnit[] = [];
  const keys: string[] = [];
  let slotAt = 0;
  rendered.forEach((block, j) => {
    const previous = j < oldCount ? oldUnits[u0 + j] : undefined;
    const key = previous ? previous.key : caches.newKey();
    block.lines ??= lineCount(units[j].text);
    let slots = NO_SLOTS;
    if (block.headings.length > 0) {
      const taken = oldSlots.slice(slotAt, slotAt + block.headings.length);
      const signature = slotSignature(taken);
      slots = previous && slotSignature(previous.slots) === signature ? previous.slots : taken;
      caches.slots.remember(key, signature, slots);
      slotAt += block.headings.length;
    }
    // Every unit here has nodes and skips no line break: the first keeps the old first one's.
    const leadingNewline = j === 0 ? oldUnits[u0].leadingNewline : true;
    keys.push(key);
    made.push(
      previous && previous.block === block && previous.slots === slots && previous.leadingNewline === leadingNewline
        ? previous
        : { key, block, slots, leadingNewline },
    );
  });

  const unitsNow = spliceCopy(oldUnits, u0, u1, made);
  const unitCuts = spliceCopy(cuts, u0, u1, joined.cuts.map((at) => at + first));
  const cutShift = end - oldEnd;
  for (let u = u0 + made.length; u < unitCuts.length; u++) unitCuts[u] += cutShift;
  return {
    ...state,
    document: { source, frontMatter: edit.frontMatter, body, outline: last.outline, units: unitsNow, complete: true, truncated: false, rest, above: null },
    structure,
    cut: { body, fullLength: body.length, starts, first: 0, infos: spliceCopy(cut.infos, first, oldEnd, fresh) },
    layout: { ...layout, joined: spliceCopy(joinedBefore, u0, u1, units), cuts: unitCuts },
    keyed: {
      texts: spliceCopy(keyed.texts, u0, u1, units.map((info) => info.text)),
      keys: spliceCopy(keyed.keys, u0, u1, keys),
      units: unitsNow,
    },
  };
}

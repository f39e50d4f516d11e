// Cutting the body into the blocks the block structure allows. Blocks that
// lie wholly before or after the edited stretch, and were cut the same way
// last time, are taken over as they are: no lookup, no parse.

import { blockStarts, commonPrefix, commonSuffix, type BlockParse } from "../blockModel";
import type { BlockInfo, BlockStore } from "./blockStore";
import type { Budget } from "./budget";
import type { UnchangedEnds } from "./previewDocument";

/** The blocks the last update cut, and the body they were cut from. */
export interface CutBlocks {
  readonly body: string;
  /** How long the body was before any cut for a block too long to render. */
  readonly fullLength: number;
  readonly starts: readonly number[];
  /** Index of the first block read: those before it were left for later. */
  readonly first: number;
  /** The blocks read, from `first` on. */
  readonly infos: readonly BlockInfo[];
}

export const NO_CUT: CutBlocks = { body: "", fullLength: 0, starts: [], first: 0, infos: [] };

export interface Cut {
  starts: number[];
  first: number;
  /** The blocks read from `first` on, in order; `pull` appends to it. */
  infos: BlockInfo[];
  /** False once out of time: the blocks not read yet follow in `waiting` when they are known already. */
  complete: boolean;
  waiting: BlockInfo[];
  /** How many blocks were to be read. */
  taken: number;
  /** Reads the next of the blocks past `taken`, while there are any; null when none was left out. */
  pull: (() => BlockInfo | undefined) | null;
}

/**
 * Cuts `body` (of a body `fullLength` long before any cut) into its blocks
 * from `first` up to `limit`, as far as `budget` goes.
 */
export function cutBlocks(
  before: CutBlocks,
  parse: BlockParse,
  body: string,
  budget: Budget,
  change: UnchangedEnds,
  fullLength: number,
  limit: number,
  store: BlockStore,
  first = 0,
): Cut {
  const old = before.body;
  // Both are starts of the whole bodies `change` compares; their ends are
  // the bodies' ends only where neither was cut.
  const head = commonPrefix(old, body, change.head);
  const uncut = old.length === before.fullLength && body.length === fullLength;
  const tail = uncut ? Math.min(change.tail, Math.min(old.length, body.length) - head) : commonSuffix(old, body, head);
  const starts = blockStarts(parse, body.length);
  const shift = body.length - old.length;
  const oldStarts = before.starts;
  const oldInfos = before.infos;
  const infos: BlockInfo[] = [];
  // Once out of time, blocks already known are still collected to show
  // their last output; new ones wait.
  const waiting: BlockInfo[] = [];
  let at = 0;
  /** Block `i` as known already, or its text. */
  const lookup = (i: number): { known: BlockInfo | undefined; text: string | undefined } => {
    const start = starts[i];
    const end = starts[i + 1] ?? body.length;
    const unchangedHead = end < head;
    const unchangedTail = start >= body.length - tail;
    if (unchangedHead || unchangedTail) {
      const oldStart = unchangedHead ? start : start - shift;
      const oldEnd = unchangedHead ? end : end - shift;
      while (at < oldStarts.length && oldStarts[at] < oldStart) at++;
      const read = at - before.first;
      if (read >= 0 && read < oldInfos.length && oldStarts[at] === oldStart && (oldStarts[at + 1] ?? old.length) === oldEnd) {
        return { known: oldInfos[read], text: undefined };
      }
    }
    const text = body.slice(start, end);
    return { known: store.known(text), text };
  };
  let complete = true;
  const taken = Math.min(limit, starts.length);
  for (let i = first; i < taken; i++) {
    const { known, text } = lookup(i);
    if (!known && complete && !budget.allows()) complete = false;
    if (!complete) {
      if (known) {
        store.use(known);
        waiting.push(known);
      }
      continue;
    }
    const info = known ?? store.info(text!);
    if (!known) budget.spent();
    store.use(info);
    infos.push(info);
  }
  // What the joining may still need of the blocks left unread, one at a time.
  let next = taken;
  const pull = () => {
    if (next >= starts.length) return undefined;
    const { known, text } = lookup(next++);
    const info = known ?? store.info(text!);
    store.use(info);
    infos.push(info);
    return info;
  };
  return { starts, first, infos, complete, waiting, taken, pull: complete && taken < starts.length ? pull : null };
}

// What one update of the preview engine leaves for the next. The state is a
// value: each update builds a new one from the last and its own steps, and
// nothing changes it afterwards. The caches are the memo tables the steps
// share, owned by one engine and kept apart from the state.

import type { RenderedBlock } from "../pipeline";
import { BlockStore } from "./blockStore";
import { NO_STRUCTURE, type BodyStructure } from "./bodyStructure";
import { NO_CUT, type CutBlocks } from "./cutting";
import { DefinitionIndexes } from "./definitions";
import { FooterCache } from "./footnotes";
import { HeadingSlotMemo } from "./headingSlots";
import { NO_LAYOUT, type UnitLayout } from "./joining";
import type { PreviewDocument } from "./previewDocument";
import { NO_UNITS, type KeyedUnits } from "./units";
import type { UnreadHead } from "./unreadHead";
import { NOTHING_UNREAD, type UnreadTail } from "./unreadTail";

export interface EngineState {
  readonly document: PreviewDocument | null;
  readonly structure: BodyStructure;
  readonly cut: CutBlocks;
  readonly layout: UnitLayout;
  readonly keyed: KeyedUnits;
  /** The footnote section last shown, kept while an update runs out of time. */
  readonly footer: RenderedBlock | null;
  readonly unread: UnreadTail;
  /** What the start of the body left unread holds, when reading began further down. */
  readonly unreadHead: UnreadHead | null;
}

export const INITIAL_STATE: EngineState = {
  document: null,
  structure: NO_STRUCTURE,
  cut: NO_CUT,
  layout: NO_LAYOUT,
  keyed: NO_UNITS,
  footer: null,
  unread: NOTHING_UNREAD,
  unreadHead: null,
};

export interface EngineCaches {
  readonly blocks: BlockStore;
  readonly definitions: DefinitionIndexes;
  readonly footers: FooterCache;
  readonly slots: HeadingSlotMemo;
  /** A React key no unit has had. */
  readonly newKey: () => string;
}

export function engineCaches(): EngineCaches {
  // Parses and keys are numbered from one counter.
  let serial = 0;
  const next = () => ++serial;
  return {
    blocks: new BlockStore(next),
    definitions: new DefinitionIndexes(),
    footers: new FooterCache(),
    slots: new HeadingSlotMemo(),
    newKey: () => `b${next()}`,
  };
}

/** Drops what the last two updates did not use, once there is enough of it. */
export function sweepCaches(caches: EngineCaches, state: EngineState) {
  caches.blocks.sweep(state.cut.infos.length);
  caches.footers.sweep(caches.blocks.update);
}

/**
 * The same after a splice, which marks only the blocks it made as used:
 * once a sweep is due, the blocks it took over are marked too.
 */
export function sweepAfterSplice(caches: EngineCaches, state: EngineState) {
  const { blocks } = caches;
  if (blocks.size <= 2 * state.cut.infos.length + 64) return;
  for (const info of state.cut.infos) blocks.use(info);
  for (const info of state.layout.joined) blocks.use(info);
  sweepCaches(caches, state);
}

// What the preview engine hands out: a note's preview as units of rendered
// blocks, and what a caller may tell it about an edit.

import type { FrontMatterResult } from "../frontMatter";
import type { OutlineHeading } from "../outline";
import type { RenderedBlock } from "../pipeline";
import type { HeadingSlots } from "../previewContext";

export interface PreviewUnit {
  /** React key, kept by the block across edits of its text. */
  key: string;
  block: RenderedBlock;
  slots: HeadingSlots;
  /** The line break a whole-document render puts between top-level nodes. */
  leadingNewline: boolean;
}

/**
 * What the caller knows of how a text differs from the one it passed
 * before: at least `head` characters at its start and `tail` at its end are
 * the same. Saves comparing two long texts on every edit.
 */
export interface UnchangedEnds {
  head: number;
  tail: number;
}

export interface PreviewDocument {
  source: string;
  frontMatter: FrontMatterResult;
  body: string;
  outline: OutlineHeading[];
  units: PreviewUnit[];
  /** False while blocks are still waiting to be rendered (see `PreviewEngine.update`). */
  complete: boolean;
  /** The preview stops before a block too long to render (see `firstOversizedBlock`). */
  truncated: boolean;
  /** The end of the note left for later (see `PreviewEngine.update`), or null when all of it is in `units`. */
  rest: RestOfNote | null;
  /** The start of the body left for later, when reading began further down (see `PreviewEngine.update`), or null. */
  above: RestOfNote | null;
}

/** A stretch of the source that an update left unread: to its end, or from the body's start. */
export interface RestOfNote {
  from: number;
  to: number;
  lines: number;
}

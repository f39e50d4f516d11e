// Messages between the page and the preview's worker. The page sends the
// note's text once and then only its edits; the worker answers with what
// changed in the preview: the blocks' order, and the rendered tree of each
// block the page has not been sent yet.

import type { Root } from "hast";
import type { FrontMatterData } from "./frontMatter";
import type { OutlineHeading } from "./outline";
import type { Truncation } from "./previewLimit";
import type { HeadingSlot } from "./previewContext";

/** One replaced stretch of the previous text: [from, to, inserted], in that text's positions, in order. */
export type TextEdit = [from: number, to: number, insert: string];

export type ToWorker =
  /** Another text altogether (a note opened, or edits the page no longer has). */
  | { type: "reset"; version: number; text: string }
  /** Edits to the text of `version - 1`, applied together. */
  | { type: "edit"; version: number; edits: TextEdit[] }
  /**
   * A long note is read only as far as the reader needs: the page asks for
   * it to be read up to an offset of the text (Infinity for all of it), or
   * up to a heading of the outline and a little past it.
   */
  | { type: "want"; through: number }
  | { type: "want"; heading: string }
  /** Where the outline's heading `heading` starts in the text, answered as `located` with the same `request`. */
  | { type: "locate"; heading: string; request: number };

/** One block of the preview, as the worker placed it. */
export interface UnitMessage {
  key: string;
  /** The rendered block output it shows. */
  block: number;
  /** Slots of its headings, in order; absent when it has none. */
  slots?: HeadingSlot[];
  newline: boolean;
  /** Source lines of its block: how tall it is about to be. */
  lines: number;
}

export interface PreviewUpdate {
  type: "update";
  /** The text version this shows. */
  version: number;
  /** False while blocks are still being rendered; more updates follow. */
  complete: boolean;
  truncated: Truncation;
  frontMatter: FrontMatterData | null;
  /** The outline, when it changed since the last update. */
  outline?: OutlineHeading[];
  /** The units from `start` on, `remove` of them, are replaced by `insert`. */
  splice: { start: number; remove: number; insert: UnitMessage[] };
  /**
   * Trees of the blocks in `insert` that the page has not had, with the
   * line each top-level element starts on, counted from the block's first.
   */
  blocks: { id: number; hast: Root; elementLines: number[] }[];
  /** The line the body starts on (after the front matter). */
  bodyLine: number;
  /** The end of the note not read yet, if any: `from` and `to` are offsets of the text. */
  rest: { from: number; to: number; lines: number } | null;
  /** The start of the body not read yet, when reading began at a heading further down. */
  above: { lines: number } | null;
}

export interface HeadingLocation {
  type: "located";
  request: number;
  /** Offset of the heading's line in the text, or null when the outline has no such heading. */
  offset: number | null;
}

export type FromWorker = PreviewUpdate | HeadingLocation;

/** `text` with `edits` applied; the edits are in `text`'s positions, in order, not overlapping. */
export function applyEdits(text: string, edits: readonly TextEdit[]): string {
  let out = "";
  let pos = 0;
  for (const [from, to, insert] of edits) {
    out += text.slice(pos, from) + insert;
    pos = to;
  }
  return out + text.slice(pos);
}

// What the page's preview session hands to the components: the frame (which
// blocks, in which order, and the stand-ins around them) and each block's view.

import type { ReactNode } from "react";
import type { FrontMatterData } from "./frontMatter";
import type { HeadingSlots } from "./previewContext";
import type { Truncation } from "./previewLimit";

/** What one block of the preview shows: its elements, or, until it is shown, a stand-in of about its size. */
export interface UnitView {
  /** Null for a block not shown yet. */
  content: ReactNode;
  shown: boolean;
  slots: HeadingSlots;
  newline: boolean;
  /** Source lines of the block, for the stand-in's height. */
  lines: number;
  /** Once shown: the line each of its top-level elements starts on, counted from its first line. */
  elementLines: readonly number[];
}

/** The preview apart from its blocks' contents: changes when blocks come, go or move. */
export interface PreviewFrame {
  keys: readonly string[];
  frontMatter: FrontMatterData | null;
  /** The worker is done and every block wanted on screen is shown. */
  complete: boolean;
  truncated: Truncation;
  /** Source lines of the end of a long note not read yet (0 when there is none): how tall its stand-in is. */
  unreadLines: number;
  /** The same for the start of the body, left unread while a part further down was read first. */
  unreadAboveLines: number;
  /** The line the body starts on, after the front matter. */
  bodyLine: number;
}

/**
 * Where the elements of the preview's content start in the note: the line
 * of each, in the order they are laid out (the front-matter card, each
 * block's elements or its stand-in, the stand-in of the part not read
 * yet), and the line after the last.
 */
export interface SourceLines {
  lines: readonly number[];
  end: number;
}

/** What the page does around a commit of new blocks, to keep what the reader sees in place. */
export interface CommitHooks {
  /** `keys` are about to turn from stand-ins into blocks; returns what to do once they have. */
  before(keys: ReadonlySet<string>): () => void;
}

export function sameSlots(a: HeadingSlots, b: HeadingSlots): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].id !== b[i].id || a[i].occurrence !== b[i].occurrence) return false;
  return true;
}

export function sameData(a: FrontMatterData | null, b: FrontMatterData | null): boolean {
  if (a === b) return true;
  if (a === null || b === null || a.size !== b.size) return false;
  const entries = [...b];
  let i = 0;
  for (const [key, value] of a) {
    const [otherKey, otherValue] = entries[i++];
    if (key !== otherKey || value !== otherValue) return false;
  }
  return true;
}

export const sameFrame = (a: PreviewFrame, b: PreviewFrame) =>
  a.keys === b.keys &&
  a.frontMatter === b.frontMatter &&
  a.complete === b.complete &&
  a.truncated === b.truncated &&
  a.unreadLines === b.unreadLines &&
  a.unreadAboveLines === b.unreadAboveLines &&
  a.bodyLine === b.bodyLine;

import type { BlockContext, LeafBlock, LeafBlockParser, MarkdownConfig } from "@lezer/markdown";

// A paragraph is parsed, inline syntax included, in one step that the editor
// cannot interrupt, and again after every edit inside it. A note without
// blank lines is one paragraph, however long: past these sizes the editor's
// highlighting parser ends the paragraph at the next line, and a single line
// longer than that is shown without inline highlighting. What the note
// means is untouched; only its colours in the editor are approximate there.
const LONGEST_PARAGRAPH = 20_000;
const LONGEST_HIGHLIGHTED = 40_000;

const unhighlightedWhenHuge: LeafBlockParser = {
  nextLine: () => false,
  finish(cx: BlockContext, leaf: LeafBlock) {
    if (leaf.content.length <= LONGEST_HIGHLIGHTED) return false;
    cx.addLeafElement(leaf, cx.elt("Paragraph", leaf.start, leaf.start + leaf.content.length));
    return true;
  },
};

/** Keeps every step of the editor's Markdown parse short, whatever the note. */
export const boundedParagraphs: MarkdownConfig = {
  parseBlock: [
    {
      name: "BoundedParagraph",
      leaf: () => unhighlightedWhenHuge,
      endLeaf: (_cx, _line, leaf) => leaf.content.length > LONGEST_PARAGRAPH,
    },
  ],
};

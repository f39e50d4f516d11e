import type { Text } from "@codemirror/state";

export interface DocumentStats {
  chars: number;
  words: number;
  lines: number;
  readingMin: number;
  approxTokens: number;
}

// The code units JavaScript's \s matches.
function isSpace(c: number): boolean {
  if (c <= 0x20) return c === 0x20 || (c >= 0x09 && c <= 0x0d);
  if (c < 0xa0) return false;
  return (
    c === 0xa0 ||
    c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200a) ||
    c === 0x2028 ||
    c === 0x2029 ||
    c === 0x202f ||
    c === 0x205f ||
    c === 0x3000 ||
    c === 0xfeff
  );
}

/** Halves round up, as the status bar's figures are defined. */
const roundHalfUp = (x: number) => Math.floor(x + 0.5);

interface Counts {
  words: number;
  newlines: number;
}

/** Words and line feeds in `text` from `from` to `to`; a word is a run of non-space code units. */
function count(text: string, from: number, to: number): Counts {
  let words = 0;
  let newlines = 0;
  let inWord = false;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    // Printable ASCII, the bulk of most notes, skips the space test.
    if (c > 0x20 && c < 0x7f) {
      if (!inWord) {
        inWord = true;
        words++;
      }
      continue;
    }
    if (c === 0x0a) newlines++;
    if (isSpace(c)) inWord = false;
    else if (!inWord) {
      inWord = true;
      words++;
    }
  }
  return { words, newlines };
}

function stats(chars: number, words: number, newlines: number): DocumentStats {
  return {
    chars,
    words,
    lines: newlines + 1,
    readingMin: Math.max(1, roundHalfUp(words / 200)),
    approxTokens: roundHalfUp(chars / 3.5),
  };
}

/**
 * Counts in one pass without building arrays: the same figures as trimming
 * and splitting at white space.
 */
export function documentStats(text: string): DocumentStats {
  const { words, newlines } = count(text, 0, text.length);
  return stats(text.length, words, newlines);
}

// Counts of the subtrees of documents seen lately. Versions of a document
// share every subtree an edit did not touch, so a keystroke recounts only
// the few lines of one leaf and the branches above it.
const subtreeCounts = new WeakMap<Text, Counts>();

function countsOf(node: Text): Counts {
  const known = subtreeCounts.get(node);
  if (known) return known;
  let counts: Counts;
  if (node.children) {
    counts = { words: 0, newlines: node.lines - 1 };
    for (const child of node.children) counts.words += countsOf(child).words;
  } else {
    // Leaves hold whole lines: no word runs from one leaf into the next.
    const text = node.sliceString(0);
    counts = count(text, 0, text.length);
  }
  subtreeCounts.set(node, counts);
  return counts;
}

/** `documentStats` of the editor's document, recounting only what changed since an earlier version. */
export function docStats(doc: Text): DocumentStats {
  return stats(doc.length, countsOf(doc).words, doc.lines - 1);
}

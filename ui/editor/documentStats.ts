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

const WINDOW = 16 * 1024;

/**
 * `documentStats` for a text that changes a little at a time, as a note
 * does while it is typed. The text is cut into windows that end just after
 * a line feed (so no word spans two), found from the content rather than
 * fixed offsets, so an edit changes one window and the others come from the
 * previous call's counts.
 */
export class StatsCache {
  private windows = new Map<string, Counts>();

  stats(text: string): DocumentStats {
    if (text.length < 2 * WINDOW) return documentStats(text);
    const next = new Map<string, Counts>();
    let words = 0;
    let newlines = 0;
    for (let start = 0; start < text.length; ) {
      const lf = text.indexOf("\n", start + WINDOW);
      const end = lf < 0 ? text.length : lf + 1;
      const window = text.slice(start, end);
      const counts = this.windows.get(window) ?? next.get(window) ?? count(window, 0, window.length);
      next.set(window, counts);
      words += counts.words;
      newlines += counts.newlines;
      start = end;
    }
    this.windows = next;
    return stats(text.length, words, newlines);
  }
}

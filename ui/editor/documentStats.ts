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

/**
 * Counts in one pass without building arrays: the same figures as trimming
 * and splitting at white space, but cheap enough for a megabyte per keystroke.
 */
export function documentStats(text: string): DocumentStats {
  const chars = text.length;
  let words = 0;
  let lines = 1;
  let inWord = false;
  for (let i = 0; i < chars; i++) {
    const c = text.charCodeAt(i);
    // Printable ASCII, the bulk of most notes, skips the space test.
    if (c > 0x20 && c < 0x7f) {
      if (!inWord) {
        inWord = true;
        words++;
      }
      continue;
    }
    if (c === 0x0a) lines++;
    if (isSpace(c)) inWord = false;
    else if (!inWord) {
      inWord = true;
      words++;
    }
  }
  return {
    chars,
    words,
    lines,
    readingMin: Math.max(1, roundHalfUp(words / 200)),
    approxTokens: roundHalfUp(chars / 3.5),
  };
}

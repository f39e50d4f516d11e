// Cheap line scan that cuts a Markdown body into top-level blocks that can be
// parsed on their own. A cut is only made where a new top-level block surely
// starts: a non-indented line after a blank line, or an ATX heading line.
// Whatever could still be open there (a fence, a "$$" block, an HTML block
// that runs to its end marker, a list that continues) keeps the cut away.
// The scan errs towards fewer cuts; the preview double-checks every cut
// against the parse of the block before it (see previewEngine.ts).

/** Start offsets of the blocks; block i runs to the next start or the end. */
export function splitBlocks(body: string): number[] {
  const starts: number[] = [];
  if (body === "") return starts;
  starts.push(0);

  let fence: { char: number; size: number } | null = null;
  let mathSize = 0;
  let htmlEnd: RegExp | null = null;
  let htmlToBlank = false;
  let listOpen = false;
  let prevBlank = false;

  let lineStart = 0;
  while (lineStart < body.length) {
    let lineEnd = body.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = body.length;
    const line = body.slice(lineStart, lineEnd);
    const next = lineEnd + 1;

    if (fence !== null) {
      if (closesFence(line, fence.char, fence.size)) fence = null;
      prevBlank = false;
    } else if (mathSize > 0) {
      if (closesMath(line, mathSize)) mathSize = 0;
      prevBlank = false;
    } else if (htmlEnd !== null) {
      if (htmlEnd.test(line)) htmlEnd = null;
      prevBlank = false;
    } else if (isBlank(line)) {
      prevBlank = true;
      htmlToBlank = false;
    } else {
      const first = line.charCodeAt(0);
      if (lineStart > 0 && first !== SPACE && first !== TAB) {
        const cut = prevBlank ? !(listOpen && LIST_MARKER.test(line)) : !htmlToBlank && ATX_HEADING.test(line);
        if (cut) {
          starts.push(lineStart);
          listOpen = false;
        }
      }
      prevBlank = false;
      const opened = openerOf(line);
      if (opened.fence) fence = opened.fence;
      else if (opened.mathSize) mathSize = opened.mathSize;
      else if (opened.htmlEnd) htmlEnd = opened.htmlEnd;
      if (opened.html) htmlToBlank = true;
      if (opened.list) listOpen = true;
    }
    lineStart = next;
  }
  return starts;
}

const SPACE = 32;
const TAB = 9;
const TILDE = 126;

const LIST_MARKER = /^ {0,3}([-+*]|\d{1,9}[.)])([ \t]|\r?$)/;
const ATX_HEADING = /^#{1,6}([ \t]|\r?$)/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const MATH_OPEN = /^ {0,3}(\$\$+)([^$]*)$/;
const HTML_START = /^ {0,3}</;

// HTML blocks that end at a marker rather than at a blank line.
export const HTML_UNTIL_MARKER: [RegExp, RegExp][] = [
  [/^ {0,3}<(script|pre|style|textarea)([\s>]|$)/i, /<\/(script|pre|style|textarea)>/i],
  [/^ {0,3}<!--/, /-->/],
  [/^ {0,3}<\?/, /\?>/],
  [/^ {0,3}<![A-Za-z]/, />/],
  [/^ {0,3}<!\[CDATA\[/, /\]\]>/],
];

function isBlank(line: string): boolean {
  for (let i = 0; i < line.length; i++) {
    const c = line.charCodeAt(i);
    if (c !== SPACE && c !== TAB && c !== 13) return false;
  }
  return true;
}

interface Opened {
  fence?: { char: number; size: number };
  mathSize?: number;
  htmlEnd?: RegExp;
  html?: boolean;
  list?: boolean;
}

function openerOf(line: string): Opened {
  const fence = FENCE_OPEN.exec(line);
  if (fence) {
    const char = fence[1].charCodeAt(0);
    // A backtick fence's info string may not hold a backtick.
    if (char === TILDE || !fence[2].includes("`")) return { fence: { char, size: fence[1].length } };
  }
  const math = MATH_OPEN.exec(line);
  if (math) return { mathSize: math[1].length };
  if (HTML_START.test(line)) {
    for (const [start, end] of HTML_UNTIL_MARKER) {
      const match = start.exec(line);
      if (match) {
        return end.test(line.slice(match[0].length)) ? { html: true } : { htmlEnd: end, html: true };
      }
    }
    return { html: true };
  }
  return LIST_MARKER.test(line) ? { list: true } : {};
}

function closesFence(line: string, char: number, size: number): boolean {
  let i = 0;
  while (i < 3 && line.charCodeAt(i) === SPACE) i++;
  let run = 0;
  while (line.charCodeAt(i + run) === char) run++;
  if (run < size) return false;
  return isBlank(line.slice(i + run));
}

function closesMath(line: string, size: number): boolean {
  let i = 0;
  while (i < 3 && line.charCodeAt(i) === SPACE) i++;
  let run = 0;
  while (line.charCodeAt(i + run) === 36) run++;
  if (run < size) return false;
  return isBlank(line.slice(i + run));
}

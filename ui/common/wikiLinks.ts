// Links between notes as a note writes them: wiki links ("[[Nota]]",
// "[[Nota|testo]]", "[[Nota#Titolo]]", "[[cartella/Nota]]") and relative
// Markdown links to note files. What a link names is read here; which note
// it reaches is the link index's business.

/** What the inside of "[[…]]" says. */
export interface WikiLink {
  /** The note as written, without fragment and label ("" for a heading of the same note). */
  target: string;
  /** The heading after "#", or null. */
  fragment: string | null;
  /** The text shown for the link. */
  label: string;
}

/** Whether `inner` (the text between "[[" and "]]") can be a wiki link: one line, no brackets, not blank. */
export function isWikiInner(inner: string): boolean {
  return inner.trim() !== "" && !/[[\]\n\r]/.test(inner);
}

/**
 * Reads the inside of "[[…]]". Inside a table the label's bar is written
 * "\|" so that it does not end the cell; both forms count.
 */
export function parseWikiLink(inner: string): WikiLink {
  const bar = inner.search(/\\?\|/);
  const head = bar < 0 ? inner : inner.slice(0, bar);
  const alias = bar < 0 ? null : inner.slice(bar + (inner[bar] === "\\" ? 2 : 1)).trim();
  const hash = head.indexOf("#");
  const target = (hash < 0 ? head : head.slice(0, hash)).trim();
  const fragment = hash < 0 ? null : head.slice(hash + 1).trim() || null;
  const label = alias || head.trim();
  return { target, fragment, label };
}

/** Lower case without accents: "Città" and "citta" are one name. */
export function foldName(s: string): string {
  return s.normalize("NFD").replace(/\p{M}/gu, "").toLowerCase();
}

const NOTE_EXTENSION = /\.(md|markdown|txt)$/i;

/** A note's file name without its extension ("/v/a/Nota.md" → "Nota"). */
export function noteName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name.replace(NOTE_EXTENSION, "");
}

/** One link found in a note's text. */
export interface FoundLink {
  kind: "wiki" | "markdown";
  /** Offsets of the whole link in the text. */
  from: number;
  to: number;
  /** Offsets of what names the note: the wiki link's target, the Markdown link's address before "#". */
  targetFrom: number;
  targetTo: number;
  /** 1-based line of the link. */
  line: number;
  /** The wiki link's target as written, or the Markdown link's address decoded, before "#". */
  target: string;
  fragment: string | null;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
// A wiki link, a Markdown link or image to a relative note file, an inline code span.
const INLINE = /\[\[([^[\]\n]+)\]\]|(!?)\[(?:\\.|[^\]\\\n])*\]\(\s*(<[^>\n]*>|[^\s()]+)(?:\s+(?:"[^"\n]*"|'[^'\n]*'))?\s*\)|(`+)[\s\S]*?\4/g;
const REMOTE = /^(?:[a-z][a-z\d+.-]*:|\/|#|\\)/i;

function decode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * The links to notes in `text`, in order: wiki links, and Markdown links
 * whose address is a relative note file. Fenced code and inline code hold
 * none. A line-level reading: enough to list and rewrite links, which is
 * all it is used for.
 */
export function findNoteLinks(text: string): FoundLink[] {
  const out: FoundLink[] = [];
  let fence: string | null = null;
  let lineStart = 0;
  let line = 1;
  while (lineStart <= text.length) {
    let lineEnd = text.indexOf("\n", lineStart);
    if (lineEnd < 0) lineEnd = text.length;
    const content = text.slice(lineStart, lineEnd);
    const open = FENCE.exec(content);
    if (fence !== null) {
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length && content.trim() === open[1]) fence = null;
    } else if (open) {
      fence = open[1];
    } else if (content.includes("[")) {
      for (const m of content.matchAll(INLINE)) {
        const at = lineStart + m.index;
        if (m[1] !== undefined) {
          if (!isWikiInner(m[1])) continue;
          const link = parseWikiLink(m[1]);
          const raw = m[1];
          const bar = raw.search(/\\?\|/);
          const head = bar < 0 ? raw : raw.slice(0, bar);
          const hash = head.indexOf("#");
          const name = hash < 0 ? head : head.slice(0, hash);
          const lead = name.length - name.trimStart().length;
          out.push({
            kind: "wiki",
            from: at,
            to: at + m[0].length,
            targetFrom: at + 2 + lead,
            targetTo: at + 2 + lead + name.trim().length,
            line,
            target: link.target,
            fragment: link.fragment,
          });
        } else if (m[3] !== undefined && m[2] === "") {
          const angled = m[3].startsWith("<");
          const address = angled ? m[3].slice(1, -1) : m[3];
          if (REMOTE.test(address)) continue;
          const hash = address.indexOf("#");
          const before = hash < 0 ? address : address.slice(0, hash);
          const decoded = decode(before);
          if (!decoded || !NOTE_EXTENSION.test(decoded)) continue;
          const addressAt = at + m[0].lastIndexOf(m[3]) + (angled ? 1 : 0);
          out.push({
            kind: "markdown",
            from: at,
            to: at + m[0].length,
            targetFrom: addressAt,
            targetTo: addressAt + before.length,
            line,
            target: decoded,
            fragment: hash < 0 ? null : decode(address.slice(hash + 1)) || null,
          });
        }
      }
    }
    lineStart = lineEnd + 1;
    line++;
  }
  return out;
}

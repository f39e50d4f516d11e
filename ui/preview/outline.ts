// Heading model of a note's source: the outline shown by the document map,
// the ids the preview puts on its headings, and section cut-outs for the
// preview's copy-section buttons.

import { parseFrontMatterCached } from "./frontMatter";

export interface OutlineHeading {
  level: number;
  /** Source text, trimmed, without the closing "#" run; inline markup stays. */
  text: string;
  slug: string;
  id: string;
}

export function slugify(text: string, fallback = "documento"): string {
  const slug = text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9_\s-]/g, "")
    .replace(/\s+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  return slug === "" ? fallback : slug;
}

const FENCE = /^\s{0,3}(`{3,}|~{3,})/;
// Slugs of heading texts seen lately: the outline is rebuilt on every edit.
const slugs = new Map<string, string>();
const ATX = /^(#{1,6})\s+(.+?)\s*#*\s*$/;

const isSpace = (code: number) =>
  code === 32 || (code >= 9 && code <= 13) || (code > 127 && /\s/.test(String.fromCharCode(code)));

export function extractOutline(markdown: string): OutlineHeading[] {
  const { body } = parseFrontMatterCached(markdown);
  const headings: OutlineHeading[] = [];
  const seen = new Map<string, number>();
  let fence: string | null = null;
  // Lines as split at LF or CR LF; only those that can be a fence or a
  // heading are cut out and matched, which keeps long notes cheap.
  for (let start = 0; start <= body.length; ) {
    const newline = body.indexOf("\n", start);
    const next = newline < 0 ? body.length + 1 : newline + 1;
    const end = newline < 0 ? body.length : newline > start && body.charCodeAt(newline - 1) === 13 ? newline - 1 : newline;
    const first = body.charCodeAt(start);
    const lineStart = start;
    start = next;
    if (first !== 35 && first !== 96 && first !== 126 && !isSpace(first)) {
      continue;
    }
    const line = body.slice(lineStart, end);
    const fenceMatch = first === 35 ? null : FENCE.exec(line);
    if (fenceMatch) {
      const char = fenceMatch[1][0];
      if (fence === null) fence = char;
      else if (fence === char) fence = null;
      continue;
    }
    if (fence !== null || first !== 35) continue;
    const match = ATX.exec(line);
    if (!match) continue;
    const text = match[2].trim();
    let slug = slugs.get(text);
    if (slug === undefined) {
      slug = slugify(text, "section");
      if (slugs.size > 10_000) slugs.clear();
      slugs.set(text, slug);
    }
    const count = seen.get(slug) ?? 0;
    seen.set(slug, count + 1);
    headings.push({ level: match[1].length, text, slug, id: count === 0 ? slug : `${slug}-${count}` });
  }
  return headings;
}

const recent: { markdown: string; outline: OutlineHeading[] }[] = [];

/** `extractOutline` remembered for the last few texts (preview and map share it). */
export function extractOutlineCached(markdown: string): OutlineHeading[] {
  const hit = recent.find((entry) => entry.markdown === markdown);
  if (hit) return hit.outline;
  const outline = extractOutline(markdown);
  recent.unshift({ markdown, outline });
  if (recent.length > 4) recent.pop();
  return outline;
}

export function findHeadingId(
  outline: readonly OutlineHeading[],
  level: number,
  text: string,
  index: number,
): string | undefined {
  const wanted = text.trim().toLowerCase();
  let seen = 0;
  for (const heading of outline) {
    if (heading.level !== level || heading.text.toLowerCase() !== wanted) continue;
    if (seen === index) return heading.id;
    seen++;
  }
  return undefined;
}

/**
 * The same answers as `findHeadingId`, for many lookups against one outline
 * without walking it each time.
 */
const idIndexes = new WeakMap<readonly OutlineHeading[], (level: number, text: string, index: number) => string | undefined>();

export function headingIdIndex(outline: readonly OutlineHeading[]) {
  const cached = idIndexes.get(outline);
  if (cached) return cached;
  const byKey = new Map<string, string[]>();
  for (const heading of outline) {
    const key = `${heading.level}\u0000${heading.text.toLowerCase()}`;
    const ids = byKey.get(key);
    if (ids) ids.push(heading.id);
    else byKey.set(key, [heading.id]);
  }
  const lookup = (level: number, text: string, index: number): string | undefined =>
    byKey.get(`${level}\u0000${text.trim().toLowerCase()}`)?.[index];
  idIndexes.set(outline, lookup);
  return lookup;
}

const SECTION_END = /^(#{1,6})\s/;

/**
 * Source of the index-th section titled `text` at `level`. Knows nothing of
 * code fences: a "# comment" line in a shell block ends a section.
 */
export function extractSection(body: string, level: number, text: string, index: number): string {
  const lines = body.split("\n");
  const prefix = "#".repeat(level) + " ";
  const wanted = text.trim().toLowerCase();
  let start = -1;
  let seen = 0;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (!line.startsWith(prefix) || line.slice(prefix.length).trim().toLowerCase() !== wanted) continue;
    if (seen === index) {
      start = i;
      break;
    }
    seen++;
  }
  if (start < 0) return "";
  let end = lines.length;
  for (let i = start + 1; i < lines.length; i++) {
    const match = SECTION_END.exec(lines[i]);
    if (match && match[1].length <= level) {
      end = i;
      break;
    }
  }
  return lines.slice(start, end).join("\n").trim();
}

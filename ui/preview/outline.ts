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
const ATX = /^(#{1,6})\s+(.+?)\s*#*\s*$/;

export function extractOutline(markdown: string): OutlineHeading[] {
  const { body } = parseFrontMatterCached(markdown);
  const headings: OutlineHeading[] = [];
  const seen = new Map<string, number>();
  let fence: string | null = null;
  for (const line of body.split(/\r?\n/)) {
    const fenceMatch = FENCE.exec(line);
    if (fenceMatch) {
      const char = fenceMatch[1][0];
      if (fence === null) fence = char;
      else if (fence === char) fence = null;
      continue;
    }
    if (fence !== null) continue;
    const match = ATX.exec(line);
    if (!match) continue;
    const text = match[2].trim();
    const slug = slugify(text, "section");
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
export function headingIdIndex(outline: readonly OutlineHeading[]) {
  const byKey = new Map<string, string[]>();
  for (const heading of outline) {
    const key = `${heading.level}\u0000${heading.text.toLowerCase()}`;
    const ids = byKey.get(key);
    if (ids) ids.push(heading.id);
    else byKey.set(key, [heading.id]);
  }
  return (level: number, text: string, index: number): string | undefined =>
    byKey.get(`${level}\u0000${text.trim().toLowerCase()}`)?.[index];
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

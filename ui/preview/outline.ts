// Heading model of a note's source: the outline shown by the document map,
// the ids the preview puts on its headings, and section cut-outs for the
// preview's copy-section buttons.

import { headingLines, parseBlocks, type BlockParse } from "./blockModel";
import { parseFrontMatter } from "./frontMatter";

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

// Slugs of heading texts seen lately: the outline is rebuilt on every edit.
const slugs = new Map<string, string>();
const ATX = /^(#{1,6})\s+(.+?)\s*#*\s*$/;

/**
 * The outline of a body's block parse (up to `end`): its ATX headings written from the
 * first character of a line, with ids counted by slug. Lines inside fences,
 * HTML blocks or maths are no headings, as the preview shows them.
 */
export function outlineOf(parse: BlockParse, end?: number, offsets?: number[]): OutlineHeading[] {
  const headings: OutlineHeading[] = [];
  const seen = new Map<string, number>();
  for (const { line, from } of headingLines(parse, end)) {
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
    offsets?.push(from);
  }
  return headings;
}

/**
 * Whether two outlines list the same headings: typing in a paragraph then
 * neither re-renders the map's list nor restarts its observer.
 */
export function sameOutline(a: readonly OutlineHeading[], b: readonly OutlineHeading[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i].id !== b[i].id || a[i].level !== b[i].level || a[i].text !== b[i].text) return false;
  }
  return true;
}

export function extractOutline(markdown: string): OutlineHeading[] {
  return outlineOf(parseBlocks(parseFrontMatter(markdown).body));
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

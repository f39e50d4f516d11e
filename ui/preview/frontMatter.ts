// The front matter's card, shared by the preview and the exported page. The
// block itself is split off by the common parser, which the runner reads too.

export { flowListItems, parseFrontMatter, unquoteValue, type FrontMatterData, type FrontMatterResult } from "../common/frontMatter";
import { flowListItems, type FrontMatterData } from "../common/frontMatter";

export const TITLE_KEYS = ["title", "titolo", "name"] as const;
export const TAG_KEYS = ["tags", "tag", "keywords"] as const;

export function splitTags(value: string): string[] {
  return value
    .split(/[,;]/)
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

export type FrontMatterRow =
  | { key: string; kind: "text"; value: string }
  | { key: string; kind: "tags"; tags: string[] };

export interface FrontMatterCardContent {
  title: string | null;
  rows: FrontMatterRow[];
}

const isTitleKey = (key: string) => (TITLE_KEYS as readonly string[]).includes(key);
const isTagKey = (key: string) => (TAG_KEYS as readonly string[]).includes(key);

/** What the card shows; shared by the preview card and the exported page. */
export function frontMatterCardContent(data: FrontMatterData): FrontMatterCardContent {
  let title: string | null = null;
  for (const key of TITLE_KEYS) {
    const value = data.get(key);
    if (value !== undefined && value !== "") {
      title = value;
      break;
    }
  }
  const rows: FrontMatterRow[] = [];
  for (const [key, value] of data) {
    if (title !== null && isTitleKey(key) && value === title) continue;
    // A flow list ("[a, b]") is read as its items: chips for tags, a plain list otherwise.
    const items = flowListItems(value);
    if (isTagKey(key)) rows.push({ key, kind: "tags", tags: items ?? splitTags(value) });
    else rows.push({ key, kind: "text", value: items === null ? value : items.join(", ") });
  }
  return { title, rows };
}

export function renderFrontMatterHtml(data: FrontMatterData): string {
  const { title, rows } = frontMatterCardContent(data);
  let html = '<aside class="frontmatter-card">';
  if (title !== null) html += `<h2 class="frontmatter-title">${escapeHtml(title)}</h2>`;
  if (rows.length > 0) {
    html += '<div class="frontmatter-meta">';
    for (const row of rows) {
      html += `<div class="frontmatter-key">${escapeHtml(row.key)}</div>`;
      if (row.kind === "tags") {
        html += '<div class="frontmatter-value"><div class="frontmatter-tags">';
        for (const tag of row.tags) html += `<span class="frontmatter-tag">${escapeHtml(tag)}</span>`;
        html += "</div></div>";
      } else {
        html += `<div class="frontmatter-value">${escapeHtml(row.value)}</div>`;
      }
    }
    html += "</div>";
  }
  return html + "</aside>";
}

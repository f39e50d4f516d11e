// Front matter: a "---" fenced block of `key: value` lines at the very start
// of a note. Not YAML: every value is one line and stays a string.

export type FrontMatterData = ReadonlyMap<string, string>;

export interface FrontMatterResult {
  /** Entries in first-occurrence order; null without a block or entries. */
  data: FrontMatterData | null;
  /** The text after the block (the whole text when there is none). */
  body: string;
}

export const TITLE_KEYS = ["title", "titolo", "name"] as const;
export const TAG_KEYS = ["tags", "tag", "keywords"] as const;

// No multi-line flag: the block can only start at the first character.
const BLOCK = /^---\r?\n([\s\S]*?)\r?\n---\r?\n?/;

export function parseFrontMatter(text: string): FrontMatterResult {
  const match = BLOCK.exec(text);
  if (!match) return { data: null, body: text };

  // A Map, not an object: keys such as "2024" or "__proto__" must keep
  // their place and their meaning.
  const data = new Map<string, string>();
  for (const rawLine of match[1].split(/\r?\n/)) {
    const line = rawLine.trimEnd();
    if (line === "" || line.trimStart().startsWith("#")) continue;
    const colon = line.indexOf(":");
    if (colon < 0) continue;
    const key = line.slice(0, colon).trim();
    if (key === "") continue;
    data.set(key, unquoteValue(line.slice(colon + 1).trim()));
  }
  return { data: data.size > 0 ? data : null, body: text.slice(match[0].length) };
}

export function unquoteValue(value: string): string {
  if (value.length < 2) return value;
  const first = value[0];
  if ((first === '"' || first === "'") && value[value.length - 1] === first) {
    return value.slice(1, -1);
  }
  return value;
}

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
    rows.push(isTagKey(key) ? { key, kind: "tags", tags: splitTags(value) } : { key, kind: "text", value });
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

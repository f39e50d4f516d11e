// Front matter: a "---" fenced block of `key: value` lines at the very start
// of a note. Not YAML: every value is one line and stays a string; a value
// written as a YAML flow list ("[a, b]") can be read as its items.

export type FrontMatterData = ReadonlyMap<string, string>;

export interface FrontMatterResult {
  /** Entries in first-occurrence order; null without a block or entries. */
  data: FrontMatterData | null;
  /** The text after the block (the whole text when there is none). */
  body: string;
}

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

/**
 * The items of a value written as a YAML flow list, such as `[inizio, guida]`
 * or `["a, b", 'c']`: split at the commas outside quotes and nested brackets,
 * each trimmed and unquoted, empty items dropped. Null when the value is no
 * such list (no brackets around it, a quote or bracket left open).
 */
export function flowListItems(value: string): string[] | null {
  if (value.length < 2 || value[0] !== "[" || value[value.length - 1] !== "]") return null;
  const inner = value.slice(1, -1);
  const items: string[] = [];
  let quote: string | null = null;
  let depth = 0;
  let start = 0;
  for (let i = 0; i < inner.length; i++) {
    const c = inner[i];
    if (quote !== null) {
      if (c === "\\" && quote === '"') i++;
      else if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === "[" || c === "{") depth++;
    else if (c === "]" || c === "}") {
      if (--depth < 0) return null;
    } else if (c === "," && depth === 0) {
      items.push(inner.slice(start, i));
      start = i + 1;
    }
  }
  if (quote !== null || depth !== 0) return null;
  items.push(inner.slice(start));
  return items.map((item) => unquoteValue(item.trim())).filter((item) => item !== "");
}

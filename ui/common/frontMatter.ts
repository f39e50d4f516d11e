// Front matter: a "---" fenced block of `key: value` lines at the very start
// of a note. Not YAML: every value is one line and stays a string.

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

import { parseFrontMatter } from "./frontMatter";

const LEVEL_ONE = /^#\s+(.+?)\s*#*\s*$/;

/**
 * The text of the note's first level-one heading line, or null. Fences are
 * not tracked: a "# comment" inside a code block counts as a heading.
 */
export function firstHeadingTitle(markdown: string): string | null {
  for (const line of parseFrontMatter(markdown).body.split(/\r?\n/)) {
    const match = LEVEL_ONE.exec(line);
    if (!match) continue;
    const title = match[1].trim();
    // "#   " alone is an empty heading: no title to give a page or a file.
    if (title !== "") return title;
  }
  return null;
}

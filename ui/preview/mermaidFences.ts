// Diagram fences of a note and their drawings in the exported page. The
// export draws the sources found here, then puts each drawing in place of
// the matching rendered code block.

import { parseFrontMatter } from "./frontMatter";

// A top-level backtick fence labelled exactly "mermaid", closed by a line of
// the same number of backticks.
const MERMAID_FENCE = /^(`{3,})mermaid\s*\n([\s\S]*?)\n\1\s*$/gm;

/** The sources of the note's diagram fences, in order. */
export function extractMermaidSources(markdown: string): string[] {
  const { body } = parseFrontMatter(markdown);
  return Array.from(body.matchAll(MERMAID_FENCE), (match) => match[2]);
}

const MERMAID_BLOCK = /<pre[^>]*>\s*<code[^>]*class="[^"]*language-mermaid[^"]*"[^>]*>[\s\S]*?<\/code>\s*<\/pre>/g;

/**
 * Replaces the n-th diagram code block of rendered `html` with the n-th
 * markup. Extra markups are dropped; blocks without a markup stay as code.
 */
export function injectDiagramSvgs(html: string, markups: readonly string[]): string {
  if (markups.length === 0) return html;
  let out = "";
  let from = 0;
  for (const markup of markups) {
    MERMAID_BLOCK.lastIndex = from;
    const match = MERMAID_BLOCK.exec(html);
    if (!match) break;
    // Spliced by hand, not by `replace`: a drawing's "$&" or "$1" must stay as written.
    out += html.slice(from, match.index) + `<div class="mermaid-rendered">${markup}</div>`;
    from = match.index + match[0].length;
  }
  return out + html.slice(from);
}

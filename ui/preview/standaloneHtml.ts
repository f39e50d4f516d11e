// The exported page: one self-contained HTML file with the note's front
// matter card, its rendered body and its diagrams already drawn.

import { buildExportCss } from "./exportCss";
import { escapeHtml, parseFrontMatter, renderFrontMatterHtml } from "./frontMatter";
import { DiagramSlots } from "./mermaidFences";
import { renderStaticMarkdown } from "./staticMarkdown";

export interface ExportOptions {
  /**
   * Where a wiki link's inside ("Nota#Titolo|testo") leads in the exported
   * page, relative to the note, or null for a note that does not exist: then
   * the link is its plain text. Without it every wiki link is plain text.
   */
  wikiLinks?: (inner: string) => string | null;
  /** The page title (plain text). */
  title: string;
  /**
   * Draws the diagrams the page shows, given their sources in document
   * order: one markup each, in the same order. Without it, diagram blocks
   * stay as code.
   */
  drawDiagrams?: (sources: readonly string[]) => Promise<readonly string[]>;
}

export async function buildStandaloneHtml(markdown: string, options: ExportOptions): Promise<string> {
  const { data, body } = parseFrontMatter(markdown);
  const { drawDiagrams } = options;
  const slots = drawDiagrams ? new DiagramSlots() : null;
  let rendered = await renderStaticMarkdown(body, options.wikiLinks, slots ? [slots.plugin] : []);
  if (slots && drawDiagrams && slots.sources.length > 0) rendered = slots.fill(rendered, await drawDiagrams(slots.sources));
  const header = data !== null && data.size > 0 ? renderFrontMatterHtml(data) : "";
  const lines = [
    "<!doctype html>",
    '<html lang="it">',
    "<head>",
    '  <meta charset="UTF-8" />',
    '  <meta name="viewport" content="width=device-width, initial-scale=1" />',
    `  <title>${escapeHtml(options.title)}</title>`,
    `  <style>${buildExportCss()}</style>`,
    "</head>",
    "<body>",
    '  <main class="document">',
    header,
    rendered,
    "  </main>",
    "</body>",
    "</html>",
  ];
  return lines.join("\n") + "\n";
}

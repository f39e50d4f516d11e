// The diagram library and everything that calls it. Loaded on demand, by the
// first diagram block and by the HTML export; never at start-up.

import mermaid from "mermaid";
import { DiagramQueue } from "./diagramQueue";
import { mermaidConfig } from "./mermaidConfig";

let initialised = false;
let renders = 0;

function ensureInitialised(): void {
  if (initialised) return;
  mermaid.initialize(mermaidConfig);
  initialised = true;
}

/** "mmd-", a page-wide counter, "-", the time in base 36: unique even within one millisecond. */
export function nextRenderId(): string {
  renders += 1;
  return `mmd-${renders}-${Date.now().toString(36)}`;
}

async function drawSvg(id: string, code: string): Promise<string> {
  try {
    const { svg } = await mermaid.render(id, code);
    return svg;
  } finally {
    // A source that does not parse leaves the library's error drawing in its
    // scratch element at the end of the page, where printing would show it.
    document.getElementById(`d${id}`)?.remove();
  }
}

/** The preview's drawings, shared by every diagram block of the page. */
export const diagrams = new DiagramQueue((code) => {
  ensureInitialised();
  return drawSvg(nextRenderId(), code);
});

/** What the exported page shows in place of a diagram that does not parse. */
export const DIAGRAM_ERROR_MARKUP = '<pre style="color:#b91c1c">Diagramma mermaid non valido</pre>';

/** Each source drawn in turn for the exported page; a failed one gives the error markup. */
export async function renderExportDiagrams(sources: readonly string[]): Promise<string[]> {
  mermaid.initialize(mermaidConfig);
  initialised = true;
  const markups: string[] = [];
  for (const [i, source] of sources.entries()) {
    try {
      markups.push(await drawSvg(`mmd-export-${Date.now()}-${i}`, source));
    } catch {
      markups.push(DIAGRAM_ERROR_MARKUP);
    }
  }
  return markups;
}

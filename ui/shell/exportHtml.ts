// The HTML export: the note as one standalone page, saved where the user
// chooses. Loaded on first use: the page builder brings the static renderer
// and the page's style sheet.

import { dialog, fs } from "../bridge";
import { firstHeadingTitle } from "../preview/documentTitle";
import { slugify } from "../preview/outline";
import { buildStandaloneHtml } from "../preview/standaloneHtml";
import { alertError } from "../bridge/errorText";
import { fileTitle } from "./fileTitle";
import { baseName, parentFolder } from "../vault/treeRows";
import { joinPath } from "../vault/vault";

/** The toast after an export: which file was written. */
export const exportDone = (path: string) => `HTML esportato in «${baseName(path)}».`;

/** The page's title: the first level-one heading, else the note's name, else "documento". */
export function exportTitle(text: string, activePath: string | null): string {
  return firstHeadingTitle(text) ?? fileTitle(activePath) ?? "documento";
}

/** The file name the save dialog offers. */
export function exportFileName(title: string): string {
  return `${slugify(title, "documento")}.html`;
}

/** Where the save dialog starts: beside the note, or the home folder when no note is open. */
export function exportDefaultPath(title: string, activePath: string | null): string {
  const name = exportFileName(title);
  return activePath === null ? name : joinPath(parentFolder(activePath), name);
}

/** The diagram library loads only for a note that has diagrams. */
async function drawDiagrams(sources: readonly string[]): Promise<string[]> {
  const { renderExportDiagrams } = await import("../preview/diagramRenderer");
  return renderExportDiagrams(sources);
}

export async function exportHtml(
  text: string,
  activePath: string | null,
  showToast: (message: string) => void,
  wikiLinks?: (inner: string) => string | null,
): Promise<void> {
  const title = exportTitle(text, activePath);
  try {
    const page = await buildStandaloneHtml(text, { title, drawDiagrams, wikiLinks });
    const path = await dialog.save({
      defaultPath: exportDefaultPath(title, activePath),
      filters: [{ name: "HTML", extensions: ["html"] }],
    });
    if (path === null) return;
    await fs.writeTextFile(path, page);
    showToast(exportDone(path));
  } catch (e) {
    console.error("Errore export HTML:", e);
    alertError("Errore export HTML:", e);
  }
}

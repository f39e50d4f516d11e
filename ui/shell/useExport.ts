import { useCallback, useRef } from "react";
import { alertError } from "../bridge/errorText";
import type { ViewMode } from "./settings";
import "../preview/print.css";

export const PRINT_HINT = "Nella finestra di stampa, scegli «Salva come PDF» come destinazione.";
// Time for the preview pane to appear after leaving the editor-only view.
const PRINT_DELAY_MS = 80;

export interface ExportInputs {
  /** The editor's current text, saved or not. */
  getText: () => string;
  activePath: string | null;
  viewMode: ViewMode;
  setViewMode: (mode: ViewMode) => void;
  showToast: (message: string) => void;
  /** Where the wiki links of the note at a path lead in its exported page. */
  wikiLinks?: (notePath: string | null) => (inner: string) => string | null;
}

/** The export flows for the header menu and the palette; both callbacks stay the same while the user types. */
export function useExport(inputs: ExportInputs): { onExportHtml: () => void; onExportPdf: () => void } {
  const latest = useRef(inputs);
  latest.current = inputs;

  const onExportHtml = useCallback(() => {
    const { getText, activePath, showToast, wikiLinks } = latest.current;
    const text = getText();
    const links = wikiLinks?.(activePath);
    void import("./exportHtml").then(
      (m) => m.exportHtml(text, activePath, showToast, links),
      (e: unknown) => {
        console.error("Errore export HTML:", e);
        alertError("Errore export HTML:", e);
      },
    );
  }, []);

  const onExportPdf = useCallback(() => {
    const { viewMode, setViewMode, showToast } = latest.current;
    showToast(PRINT_HINT);
    const fromEditor = viewMode === "editor";
    if (fromEditor) setViewMode("preview");
    setTimeout(() => void printPreview(), fromEditor ? PRINT_DELAY_MS : 0);
  }, []);

  return { onExportHtml, onExportPdf };
}

async function printPreview(): Promise<void> {
  let done = () => {};
  try {
    const { preparePrint } = await import("../preview/printReadiness");
    done = await preparePrint();
  } catch (e) {
    // Printing what is there beats not printing at all.
    console.error("Anteprima di stampa incompleta:", e);
  }
  window.print();
  done();
}

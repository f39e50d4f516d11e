// Before the print dialog opens, the preview must be there in full: the pane
// may have just been shown (the PDF export switches away from the editor-only
// view), a long note is completed in rounds, and diagrams off screen have not
// been drawn. Loaded by the PDF export only.

import { requestDrawAll, undrawnDiagrams } from "./diagramsForPrint";

const PANE = '[data-export-target="true"]';

/** Whether the pane shows the whole note, every diagram drawn. */
export function previewComplete(pane: Element | null): boolean {
  if (!pane) return false;
  const content = pane.querySelector(".prose-md");
  if (!content || content.getAttribute("aria-busy") === "true") return false;
  // A diagram fence still shown as code: the diagram module is on its way.
  if (pane.querySelector("pre > code.language-mermaid")) return false;
  return undrawnDiagrams() === 0;
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Asks every diagram to draw and waits, up to `timeoutMs`, for the preview to
 * be complete and painted. Resolves with the function that ends the request.
 */
export async function preparePrint(timeoutMs = 15_000): Promise<() => void> {
  requestDrawAll(true);
  const deadline = performance.now() + timeoutMs;
  while (!previewComplete(document.querySelector(PANE)) && performance.now() < deadline) await nextFrame();
  // What the last change showed must be laid out and painted before the page is printed.
  await nextFrame();
  await nextFrame();
  return () => requestDrawAll(false);
}

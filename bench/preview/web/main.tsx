// In-page benchmark of the preview, run inside the web view by run.ts.
// Figures, for a long generated note:
// - the whole-document render (react-markdown to static markup), for scale;
// - opening it: rendered in time slices as the preview does, the number of
//   rounds, the longest round (how long the window is held at most) and the
//   time until complete, each round including React's commit and layout;
// - typing in the middle of it: one preview update per keystroke, from the
//   new text to a committed, laid-out preview, and the engine alone.

import { createRoot } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { flushSync } from "react-dom";
import { PreviewContent, sliceBudget } from "../../../ui/preview/MarkdownPreview";
import { PreviewEngine } from "../../../ui/preview/previewEngine";
import { WholeDocumentPreview } from "../../../ui/preview/testSupport/wholeDocumentPreview";
import { sampleNote, typingPoint } from "../sampleNote";

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

// A flat string, as the editor hands it over.
const flat = (text: string) => text.split("\n").join("\n");

async function run(size: number, keystrokes: number, whole: boolean) {
  const pane = document.getElementById("pane")!;
  const note = sampleNote(size);
  const result: Record<string, number> = { chars: note.length };
  if (whole) {
    const start = performance.now();
    renderToStaticMarkup(<WholeDocumentPreview source={note} />);
    result.wholeDocumentMs = Math.round(performance.now() - start);
  }

  const root = createRoot(pane);
  const engine = new PreviewEngine();
  const show = (text: string, budget: number) => {
    const document = engine.update(text, budget);
    flushSync(() => root.render(<PreviewContent document={document} readBody={() => document.body} />));
    void pane.offsetHeight;
    return document;
  };

  const opened = performance.now();
  const rounds: number[] = [];
  for (let complete = false; !complete; ) {
    const start = performance.now();
    complete = show(note, sliceBudget(rounds.length)).complete;
    rounds.push(performance.now() - start);
    await nextTask();
  }
  result.openRounds = rounds.length;
  result.openLongestRoundMs = Math.round(Math.max(...rounds));
  result.openUntilCompleteMs = Math.round(performance.now() - opened);
  result.blocks = pane.firstElementChild!.childElementCount;

  // A second engine follows the same keystrokes alone: its share of an update.
  const alone = new PreviewEngine();
  alone.update(note);
  let text = note;
  const at = typingPoint(note);
  const updates: number[] = [];
  const engineOnly: number[] = [];
  for (let i = 0; i < keystrokes; i++) {
    text = flat(text.slice(0, at + i) + "x" + text.slice(at + i));
    await nextTask();
    let start = performance.now();
    show(text, Infinity);
    updates.push(performance.now() - start);
    const copy = flat(text);
    start = performance.now();
    alone.update(copy);
    engineOnly.push(performance.now() - start);
  }
  result.typingUpdateP50Ms = Math.round(percentile(updates, 50));
  result.typingUpdateP95Ms = Math.round(percentile(updates, 95));
  result.typingEngineP50Ms = Math.round(percentile(engineOnly, 50));
  result.typingEngineP95Ms = Math.round(percentile(engineOnly, 95));
  root.unmount();
  return result;
}

Object.assign(window, { runPreviewBench: run });

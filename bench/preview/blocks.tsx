// Node figures for the block-wise preview: a cold render, then typing in
// the middle of the note. Run with `npx vite-node bench/preview/blocks.tsx`.
// Only the synchronous part is timed (engine update and static markup); the
// real figures, with the DOM and layout, come from the web view.

import { performance } from "node:perf_hooks";
import { renderToStaticMarkup } from "react-dom/server";
import { PreviewContent } from "../../ui/preview/MarkdownPreview";
import { PreviewEngine, type PreviewDocument } from "../../ui/preview/previewEngine";
import { WholeDocumentPreview } from "../../ui/preview/testSupport/wholeDocumentPreview";
import { sampleNote, typingPoint } from "./sampleNote";

const markup = (document: PreviewDocument) =>
  renderToStaticMarkup(<PreviewContent document={document} readBody={() => document.body} />);

function time<T>(run: () => T): [number, T] {
  const start = performance.now();
  const value = run();
  return [performance.now() - start, value];
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

const fmt = (ms: number) => `${ms.toFixed(1)} ms`;

for (const size of [100_000, 1_000_000]) {
  const note = sampleNote(size);
  const [whole] = time(() => renderToStaticMarkup(<WholeDocumentPreview source={note} />));
  const engine = new PreviewEngine();
  const [cold, document] = time(() => engine.update(note));
  const [coldMarkup] = time(() => markup(document));

  let text = note;
  const at = typingPoint(note);
  const updates: number[] = [];
  for (let i = 0; i < 200; i++) {
    text = text.slice(0, at + i) + "x" + text.slice(at + i);
    updates.push(time(() => engine.update(text))[0]);
  }
  const headingEdits: number[] = [];
  for (let i = 0; i < 20; i++) {
    text = text.slice(0, at) + `\n\n## New heading ${i}\n\n` + text.slice(at);
    headingEdits.push(time(() => engine.update(text))[0]);
  }
  console.log(
    `${(note.length / 1000).toFixed(0)} KB, ${document.units.length} blocks\n` +
      `  whole-document render          ${fmt(whole)}\n` +
      `  block-wise, cold               ${fmt(cold)} + markup ${fmt(coldMarkup)}\n` +
      `  typing in a paragraph (update) p50 ${fmt(percentile(updates, 50))}  p95 ${fmt(percentile(updates, 95))}  max ${fmt(Math.max(...updates))}\n` +
      `  adding a heading (update)      p50 ${fmt(percentile(headingEdits, 50))}  p95 ${fmt(percentile(headingEdits, 95))}`,
  );
}

// Per-edit cost of the preview's worker code on a long note, in node: one
// character typed at a time in the middle of the note, each edit brought
// to a finished update before the next. Run:
//   npx vite-node bench/typing/worker.ts [characters, default 1000000]
import { benchNote, typingOffset } from "./note";
import { PreviewWorkerCore } from "../../ui/preview/previewWorkerCore";

const size = Number(process.argv[2] ?? 1_000_000);
const note = benchNote(size);
let posted = 0;
const core = new PreviewWorkerCore(() => posted++, (run) => run(), () => performance.now());
core.receive({ type: "reset", version: 1, text: note });
let text = note;
let at = typingOffset(note);
const times: number[] = [];
for (let i = 0; i < 300; i++) {
  const t0 = performance.now();
  core.receive({ type: "edit", version: i + 2, edits: [[at, at, "x"]] });
  times.push(performance.now() - t0);
  text = text.slice(0, at) + "x" + text.slice(at);
  at++;
}
times.sort((a, b) => a - b);
console.log(`note of ${size} characters, ${times.length} edits: update median ${times[150].toFixed(1)} ms, p90 ${times[270].toFixed(1)} ms, posted ${posted}`);

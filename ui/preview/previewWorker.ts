// The preview's worker: Markdown parsing and rendering, away from the page's
// thread, so that typing never waits for them.

import type { FromWorker, ToWorker } from "./previewProtocol";
import { PreviewWorkerCore } from "./previewWorkerCore";

const scope = self as unknown as { postMessage(message: FromWorker): void; onmessage: ((event: MessageEvent<ToWorker>) => void) | null };
const core = new PreviewWorkerCore((message) => scope.postMessage(message));

scope.onmessage = (event) => {
  try {
    core.receive(event.data);
  } catch (e) {
    console.error("Errore anteprima:", e);
  }
};

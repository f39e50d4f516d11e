// How the page and the preview's worker reach each other.

import type { FromWorker, ToWorker } from "./previewProtocol";

/** Where the page's messages go and the worker's come from. */
export interface PreviewTransport {
  post(message: ToWorker): void;
  listen(handler: (message: FromWorker) => void): void;
  close(): void;
}

/**
 * The preview's worker as the session's transport; where a page has no
 * workers (tests without a browser), the same work on the page's thread,
 * one task after each message.
 */
export function previewTransport(): PreviewTransport {
  return typeof Worker === "undefined" ? inThreadTransport() : workerTransport();
}

function workerTransport(): PreviewTransport {
  const worker = new Worker(new URL("./previewWorker.ts", import.meta.url), { type: "module" });
  return {
    post: (message) => worker.postMessage(message),
    listen: (handler) => {
      worker.onmessage = (event: MessageEvent<FromWorker>) => handler(event.data);
    },
    close: () => worker.terminate(),
  };
}

function inThreadTransport(): PreviewTransport {
  let handler: (message: FromWorker) => void = () => {};
  let closed = false;
  const core = import("./previewWorkerCore").then(
    ({ PreviewWorkerCore }) =>
      new PreviewWorkerCore((message) => setTimeout(() => closed || handler(message), 0)),
  );
  return {
    post: (message) => void core.then((worker) => closed || worker.receive(message)),
    listen: (next) => {
      handler = next;
    },
    close: () => {
      closed = true;
    },
  };
}

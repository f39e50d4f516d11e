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

/**
 * A transport opened only once `when` runs the opening (at start, after the
 * first frame): what is posted before waits for it, in order.
 */
export function deferredTransport(when: (open: () => void) => () => void, open: () => PreviewTransport): PreviewTransport {
  let opened: PreviewTransport | null = null;
  let handler: ((message: FromWorker) => void) | null = null;
  let closed = false;
  const waiting: ToWorker[] = [];
  const cancel = when(() => {
    if (closed) return;
    opened = open();
    if (handler) opened.listen(handler);
    for (const message of waiting.splice(0)) opened.post(message);
  });
  return {
    post: (message) => (opened ? opened.post(message) : void waiting.push(message)),
    listen: (next) => {
      handler = next;
      opened?.listen(next);
    },
    close: () => {
      closed = true;
      cancel();
      opened?.close();
    },
  };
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

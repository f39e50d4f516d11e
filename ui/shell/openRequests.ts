import type { OpenRequest } from "../bridge/app";

/** Where open requests come from: the host's event and its queue of one. */
export interface OpenRequestSource {
  /** Calls `onArrived` whenever a new request waits; resolves once subscribed. */
  listen(onArrived: () => void): Promise<() => void>;
  take(): Promise<OpenRequest | null>;
}

/**
 * Follows the files the user asks Folioray to open: the one on its command
 * line, waiting from before the page started, and those of later launches.
 * It subscribes first and takes afterwards, so nothing falls between the
 * two; takes, each with its opening, run one at a time, so two quick
 * launches open in the order they came. Returns the function that stops
 * following.
 */
export function followOpenRequests(
  source: OpenRequestSource,
  open: (request: OpenRequest) => void | Promise<void>,
  report: (e: unknown) => void,
): () => void {
  let stopped = false;
  let taking = false;
  let again = false;
  let unlisten: (() => void) | null = null;

  const pump = async () => {
    if (taking) {
      again = true;
      return;
    }
    taking = true;
    try {
      do {
        again = false;
        const request = await source.take();
        if (!stopped && request) await open(request);
      } while (again && !stopped);
    } catch (e) {
      if (!stopped) report(e);
    } finally {
      taking = false;
    }
  };

  source.listen(() => void pump()).then(
    (stop) => {
      if (stopped) stop();
      else {
        unlisten = stop;
        void pump();
      }
    },
    (e) => {
      if (!stopped) report(e);
    },
  );

  return () => {
    stopped = true;
    unlisten?.();
  };
}

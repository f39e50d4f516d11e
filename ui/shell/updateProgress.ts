import type { DownloadEvent } from "../bridge/updater";

/** Bytes counted so far and the percentage the bar shows. */
export interface DownloadProgress {
  received: number;
  /** 0 while the size is unknown. */
  total: number;
  /** A whole number from 0 to 100. */
  pct: number;
}

export const START_PROGRESS: DownloadProgress = { received: 0, total: 0, pct: 0 };

/**
 * The progress after one download event. Without an announced size the bar
 * stays put until the end; more bytes than announced never show past 100.
 */
export function nextProgress(progress: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case "Started":
      return { ...progress, total: event.data.contentLength ?? 0 };
    case "Progress": {
      const received = progress.received + event.data.chunkLength;
      const pct = progress.total > 0 ? Math.min(100, Math.round((received * 100) / progress.total)) : progress.pct;
      return { ...progress, received, pct };
    }
    case "Finished":
      return { ...progress, pct: 100 };
  }
}

import { useEffect, useState } from "react";
import { onBeforeClose } from "../bridge/runtime";
import { afterFirstPaint } from "../common/afterFirstPaint";
import { markStartup } from "../common/startupMarks";
import { loadMathFontsFor } from "./mathFonts";
import { keepPreviewOf, PREVIEW_RENDERER, storedPreview } from "./previewReplay";
import { PreviewSession, type TextFeed } from "./previewSession";
import { deferredTransport, previewTransport } from "./previewTransport";

function startWorker(feed: TextFeed) {
  markStartup("preview-started");
  loadMathFontsFor(feed.text());
  return previewTransport();
}

/** After the next frame is painted (a frame's callbacks run before it, a task queued from one after). */
function afterNextFrame(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => (timer = setTimeout(run, 0)));
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * The session of `feed`: the preview the last run kept of this very text
 * shows at once, and the worker starts once that is painted.
 */
function openSession(feed: TextFeed): PreviewSession {
  const replay = storedPreview(window.localStorage, PREVIEW_RENDERER, feed.text());
  if (replay === null) return new PreviewSession(feed, startWorker(feed));
  markStartup("preview-replayed");
  // Its formulas need their faces as soon as it shows.
  loadMathFontsFor(feed.text());
  return new PreviewSession(feed, deferredTransport(afterNextFrame, () => startWorker(feed)), undefined, replay);
}

/** A live preview of `feed` while `enabled`: its worker starts and stops with it. */
export function usePreviewSession(feed: TextFeed, enabled: boolean): PreviewSession | null {
  const [session, setSession] = useState<PreviewSession | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let started: PreviewSession | null = null;
    // At start the editor shows first: the preview, the worker's script and
    // its first render would only hold that frame back.
    const cancel = afterFirstPaint(() => {
      started = openSession(feed);
      setSession(started);
    });
    return () => {
      cancel();
      if (started === null) return;
      started.close();
      setSession(null);
    };
  }, [feed, enabled]);
  useEffect(
    () => (session === null ? undefined : keepPreviewOf(session, () => feed.text(), window.localStorage, PREVIEW_RENDERER, onBeforeClose)),
    [session, feed],
  );
  return session;
}

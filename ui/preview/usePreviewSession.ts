import { useEffect, useState } from "react";
import { afterFirstPaint } from "../common/afterFirstPaint";
import { markStartup } from "../common/startupMarks";
import { loadMathFontsFor } from "./mathFonts";
import { PreviewSession, type TextFeed } from "./previewSession";
import { previewTransport } from "./previewTransport";

/** A live preview of `feed` while `enabled`: its worker starts and stops with it. */
export function usePreviewSession(feed: TextFeed, enabled: boolean): PreviewSession | null {
  const [session, setSession] = useState<PreviewSession | null>(null);
  useEffect(() => {
    if (!enabled) return;
    let started: PreviewSession | null = null;
    // At start the editor shows first: the worker's script and its first
    // render would only hold that frame back.
    const cancel = afterFirstPaint(() => {
      markStartup("preview-started");
      loadMathFontsFor(feed.text());
      started = new PreviewSession(feed, previewTransport());
      setSession(started);
    });
    return () => {
      cancel();
      if (started === null) return;
      started.close();
      setSession(null);
    };
  }, [feed, enabled]);
  return session;
}

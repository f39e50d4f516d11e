import { useEffect, useState } from "react";
import { PreviewSession, type TextFeed } from "./previewSession";
import { previewTransport } from "./previewTransport";

/** A live preview of `feed` while `enabled`: its worker starts and stops with it. */
export function usePreviewSession(feed: TextFeed, enabled: boolean): PreviewSession | null {
  const [session, setSession] = useState<PreviewSession | null>(null);
  useEffect(() => {
    if (!enabled) return;
    const started = new PreviewSession(feed, previewTransport());
    setSession(started);
    return () => {
      started.close();
      setSession(null);
    };
  }, [feed, enabled]);
  return session;
}

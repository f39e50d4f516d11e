import { useEffect, useRef, useState } from "react";

/**
 * `value` as it was at most `intervalMs` ago. A consumer too slow to re-render
 * between two key presses (the preview, the map) gets a few updates a second
 * while typing goes on; a deferred value would instead restart its render on
 * every key and show nothing new until typing stops. With `atPauses` the
 * value is only taken once it has stopped changing for `intervalMs`.
 */
export function useThrottledValue<T>(value: T, intervalMs: number, atPauses = false): T {
  const [shown, setShown] = useState(value);
  const latest = useRef(value);
  latest.current = value;
  const pending = !Object.is(value, shown);
  // Unless waiting for a pause, further changes do not restart the timer: it takes whatever is latest.
  const restart = atPauses ? value : undefined;
  useEffect(() => {
    if (!pending) return;
    const timer = setTimeout(() => setShown(latest.current), intervalMs);
    return () => clearTimeout(timer);
  }, [pending, shown, intervalMs, restart]);
  return shown;
}

const LONG_NOTE = 200_000;

/**
 * How often the preview follows a note of this length while it is typed in:
 * longer notes cost more to render, so they are followed less often, and
 * very long ones only when typing pauses.
 */
export function previewPace(textLength: number): { intervalMs: number; atPauses: boolean } {
  if (textLength > LONG_NOTE) return { intervalMs: 1000, atPauses: true };
  return { intervalMs: Math.max(50, Math.round(textLength / 1000)), atPauses: false };
}

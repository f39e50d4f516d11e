import { useEffect, useRef } from "react";

/**
 * Escape stops a running prompt, unless something on top (a dialog, the
 * palette, the slash menu) is the one Escape is meant for.
 */
export function useStopOnEscape(running: boolean, overlayOpen: boolean, onStop: () => void): void {
  const latest = useRef({ overlayOpen, onStop });
  latest.current = { overlayOpen, onStop };
  useEffect(() => {
    if (!running) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented || latest.current.overlayOpen) return;
      e.preventDefault();
      latest.current.onStop();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [running]);
}

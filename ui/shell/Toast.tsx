import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";

export interface ToastProps {
  message: string | null;
  durationMs?: number;
  onDismissed: () => void;
}

const FADE_MS = 220;

/** One brief message at the bottom of the window; it leaves by itself. */
export function Toast({ message, durationMs = 3000, onDismissed }: ToastProps) {
  const [visible, setVisible] = useState(false);
  const onDismissedRef = useRef(onDismissed);
  onDismissedRef.current = onDismissed;

  useEffect(() => {
    if (message === null) {
      setVisible(false);
      return;
    }
    // Two frames, so a hidden box is painted transparent once and then fades in.
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(() => setVisible(true));
    });
    const hide = setTimeout(() => setVisible(false), durationMs);
    const dismiss = setTimeout(() => onDismissedRef.current(), durationMs + FADE_MS);
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
      clearTimeout(hide);
      clearTimeout(dismiss);
    };
  }, [message, durationMs]);

  // The live region stays in the page, empty between messages: a screen
  // reader announces what appears in a region it already knows.
  return createPortal(
    <div
      role="status"
      aria-live="polite"
      className="pointer-events-none fixed inset-x-0 bottom-6 z-50 flex justify-center"
    >
      {message !== null && (
      <div
        data-toast="true"
        className={
          visible
            ? "pointer-events-auto rounded-lg border border-zinc-700 bg-zinc-800 px-4 py-2 text-sm text-zinc-100 shadow-lg shadow-black/40 transition-opacity duration-200 opacity-100"
            : "pointer-events-auto rounded-lg border border-zinc-700 bg-zinc-800 px-4 py-2 text-sm text-zinc-100 shadow-lg shadow-black/40 transition-opacity duration-200 opacity-0"
        }
      >
        {message}
      </div>
      )}
    </div>,
    document.body,
  );
}

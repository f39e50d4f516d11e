import { useCallback, useEffect, useRef, useState } from "react";

export const COPY_FEEDBACK_MS = 1500;

/**
 * Clipboard write with a short-lived "copied" flag. A refused or missing
 * clipboard is ignored: the button simply keeps its normal face.
 */
export function useCopyFeedback(): [copied: boolean, copy: (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(timer.current);
    };
  }, []);

  const copy = useCallback((text: string) => {
    let written: Promise<void>;
    try {
      written = navigator.clipboard.writeText(text);
    } catch {
      return;
    }
    written.then(
      () => {
        if (!mounted.current) return;
        clearTimeout(timer.current);
        setCopied(true);
        timer.current = setTimeout(() => setCopied(false), COPY_FEEDBACK_MS);
      },
      () => {},
    );
  }, []);

  return [copied, copy];
}

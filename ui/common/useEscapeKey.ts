import { useEffect, type RefObject } from "react";

/**
 * While `active`, Escape anywhere in the window calls `onEscape` before any
 * other handler sees it (the editor below would take it otherwise); `focus`,
 * if given, takes the focus when it becomes active.
 */
export function useEscapeKey(active: boolean, onEscape: () => void, focus?: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!active) return;
    focus?.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onEscape();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [active, onEscape, focus]);
}

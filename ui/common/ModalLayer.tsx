import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode, type Ref } from "react";
import { createPortal } from "react-dom";

export type ModalLayerProps = {
  /** "palette" sits above the dialogs, near the window's top: it may open over one. */
  kind: "dialog" | "palette";
  /** "alertdialog" for a question that needs an answer before anything else. */
  role?: "dialog" | "alertdialog";
  /** The dialog box's accessible name, or the id of the element holding it. */
  label?: string;
  labelledBy?: string;
  /** The box's classes: its size, corners and colours. */
  className: string;
  boxRef?: Ref<HTMLDivElement>;
  /** The box itself takes the focus, not its first control (for dialogs whose first field may not exist yet). */
  focusable?: boolean;
  testId?: string;
  onDismiss: () => void;
  children: ReactNode;
};

/**
 * A modal box over a dimmed window, in a portal on the body. Keys stay with
 * each dialog: which keys close or submit, and in which phase, differs; only
 * Tab is the layer's, which keeps the focus inside the box. On closing, the
 * focus goes back to where it was when the box opened, unless whatever
 * closed it has put it somewhere else.
 */
export function ModalLayer({
  kind,
  role = "dialog",
  label,
  labelledBy,
  className,
  boxRef,
  focusable = false,
  testId,
  onDismiss,
  children,
}: ModalLayerProps) {
  const pressedOnLayer = useRef(false);
  const layer = useRef<HTMLDivElement>(null);
  // Read while rendering: the box's fields take the focus before its effects run.
  const [from] = useState(() => document.activeElement);
  useLayoutEffect(() => {
    const box = layer.current;
    return () => {
      const now = document.activeElement;
      const lost = now === null || now === document.body || (box !== null && box.contains(now));
      if (lost && from instanceof HTMLElement && from !== document.body && from.isConnected) from.focus({ preventScroll: true });
    };
  }, [from]);

  const box = useRef<HTMLDivElement | null>(null);
  const setBox = (el: HTMLDivElement | null) => {
    box.current = el;
    if (typeof boxRef === "function") boxRef(el);
    else if (boxRef) (boxRef as { current: HTMLDivElement | null }).current = el;
  };
  // A box whose own fields did not take the focus takes it itself: the focus
  // may not stay behind the dim layer.
  useEffect(() => {
    const el = box.current;
    if (el && !el.contains(document.activeElement)) ((focusable ? null : focusables(el)[0]) ?? el).focus({ preventScroll: true });
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    const el = box.current;
    if (e.key !== "Tab" || !el) return;
    const stops = focusables(el);
    if (stops.length === 0) {
      e.preventDefault();
      return;
    }
    const at = stops.indexOf(document.activeElement as HTMLElement);
    const next = e.shiftKey ? (at <= 0 ? stops.length - 1 : -1) : at === stops.length - 1 || at < 0 ? 0 : -1;
    if (next < 0) return;
    e.preventDefault();
    stops[next].focus();
  };

  return createPortal(
    // No backdrop blur: without a GPU, WebKitGTK recomposites a blurred
    // backdrop on every frame, and each key typed into a dialog took up to
    // seconds to show (bench/authoring, bench/runner).
    <div
      ref={layer}
      data-testid={testId}
      data-export-hide="true"
      className={
        kind === "palette"
          ? "fixed inset-0 z-[60] flex items-start justify-center bg-black/50 px-4 pt-[15vh]"
          : "fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      }
      // Only a press and release both on the dim layer dismiss: a text
      // selection dragged out of a field must not throw the dialog away.
      onMouseDown={(e) => {
        pressedOnLayer.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (pressedOnLayer.current && e.target === e.currentTarget) onDismiss();
        pressedOnLayer.current = false;
      }}
    >
      <div
        ref={setBox}
        role={role}
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        tabIndex={-1}
        className={className}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

const FOCUSABLE = 'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';

/** The box's tab stops in order: what Tab may reach without leaving it. */
function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.getClientRects().length > 0 || el === document.activeElement);
}

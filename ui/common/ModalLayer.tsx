import { useLayoutEffect, useRef, useState, type ReactNode, type Ref } from "react";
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
  /** The box itself takes the focus (for dialogs whose first field may not exist yet). */
  focusable?: boolean;
  testId?: string;
  onDismiss: () => void;
  children: ReactNode;
};

/**
 * A modal box over a dimmed window, in a portal on the body. Keys stay with
 * each dialog: which keys close or submit, and in which phase, differs. On
 * closing, the focus goes back to where it was when the box opened, unless
 * whatever closed it has put it somewhere else.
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
        ref={boxRef}
        role={role}
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        tabIndex={focusable ? -1 : undefined}
        className={className}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

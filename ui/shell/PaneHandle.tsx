import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { percentOf } from "./paneLayout";

export interface PaneHandleProps {
  label: string;
  /** The id of the pane this handle sizes. */
  controls: string;
  /** Which edge of that pane the handle sits on: dragging away from the pane widens it. */
  edge: "left" | "right";
  /** The pane's width now, its bounds, and the width its per cent is measured against. */
  value: number;
  min: number;
  max: number;
  whole: number;
  /** While dragging: the width asked for, not yet kept; null drops it. */
  onPreview(width: number | null): void;
  /** The width to keep (end of a drag, a key press). */
  onCommit(width: number): void;
  onReset(): void;
}

const STEP = 16;
const BIG_STEP = 80;

/**
 * A focusable vertical separator on one edge of a pane. It lies over the
 * border (no width of its own in the row) and moves with the pointer or the
 * arrow keys; Home and End take the pane to its bounds, a double click to
 * its default.
 */
export function PaneHandle({ label, controls, edge, value, min, max, whole, onPreview, onCommit, onReset }: PaneHandleProps) {
  const drag = useRef<{ x: number; from: number; width: number } | null>(null);
  const sign = edge === "right" ? 1 : -1;
  const fit = (width: number) => Math.round(Math.min(Math.max(width, min), Math.max(min, max)));

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    e.currentTarget.focus();
    drag.current = { x: e.clientX, from: value, width: value };
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d) return;
    d.width = fit(d.from + sign * (e.clientX - d.x));
    onPreview(d.width);
  };
  const onPointerEnd = () => {
    const d = drag.current;
    drag.current = null;
    if (d && d.width !== d.from) onCommit(d.width);
    else if (d) onPreview(null);
  };
  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const step = e.shiftKey ? BIG_STEP : STEP;
    let next: number;
    if (e.key === "ArrowLeft") next = value - sign * step;
    else if (e.key === "ArrowRight") next = value + sign * step;
    else if (e.key === "Home") next = min;
    else if (e.key === "End") next = max;
    else return;
    e.preventDefault();
    onCommit(fit(next));
  };

  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-controls={controls}
      aria-valuenow={percentOf(value, whole)}
      aria-valuemin={percentOf(min, whole)}
      aria-valuemax={percentOf(Math.max(min, max), whole)}
      tabIndex={0}
      data-export-hide="true"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onKeyDown={onKeyDown}
      // The click's count, not dblclick: WebKit sends no dblclick once pointerdown is cancelled.
      onClick={(e) => {
        if (e.detail === 2) onReset();
      }}
      className={
        edge === "right"
          ? "group absolute inset-y-0 -right-[3px] z-30 w-[7px] cursor-col-resize touch-none outline-none"
          : "group absolute inset-y-0 -left-[3px] z-30 w-[7px] cursor-col-resize touch-none outline-none"
      }
    >
      <div className="mx-auto h-full w-px bg-transparent transition-colors group-hover:bg-emerald-500/60 group-focus-visible:w-[3px] group-focus-visible:bg-emerald-400 group-active:bg-emerald-400" />
    </div>
  );
}

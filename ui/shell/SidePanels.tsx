import { memo } from "react";
import type { ExecutionRecord, RightPanel, ViewMode } from "./settings";

/** Which right panel is on screen: the map needs the preview beside it, the runner shows everywhere. */
export function visibleSidePanel(rightPanel: RightPanel, viewMode: ViewMode): "map" | "runner" | null {
  if (rightPanel === "map") return viewMode === "editor" ? null : "map";
  if (rightPanel === "runner") return "runner";
  return null;
}

export interface SidePanelsProps {
  rightPanel: RightPanel;
  viewMode: ViewMode;
  /** The document, deferred so a slow panel never holds up typing. */
  markdown: string;
  scrollContainer: HTMLElement | null;
  history: ExecutionRecord[];
  viewing: ExecutionRecord | null;
  onSelectHistory: (id: string | null) => void;
  onCopy: () => void;
  onReplaceDocument: (text: string) => void;
  onInsertBelow: (text: string) => void;
  onStop: () => void;
}

/**
 * The right-hand column of the main row: the document map (markdown,
 * scrollContainer) or the runner panel (history, viewing and the runner
 * callbacks). Each brings its own fixed width.
 */
export const SidePanels = memo(function SidePanels(props: SidePanelsProps) {
  switch (visibleSidePanel(props.rightPanel, props.viewMode)) {
    case "map": // DocumentMap mounts here.
    case "runner": // RunnerPanel mounts here.
    default:
      return null;
  }
});

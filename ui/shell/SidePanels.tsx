import { memo, Suspense } from "react";
import { lazyComponent } from "../common/lazyComponent";
import { LiveDocumentMap } from "../preview/LiveDocumentMap";
import type { PreviewSession } from "../preview/previewSession";
import type { MarkdownComponent, RunnerPanelProps } from "../runner/RunnerPanel";
import type { RunnerState } from "../runner/types";
import type { ExecutionRecord, RightPanel, ViewMode } from "./settings";

// Loaded when first shown: most starts show the map or nothing there.
const RunnerPanel = lazyComponent(() => import("../runner/RunnerPanel").then((m) => m.RunnerPanel));

/** Which right panel is on screen: the map needs the preview beside it, the runner shows everywhere. */
export function visibleSidePanel(rightPanel: RightPanel, viewMode: ViewMode): "map" | "runner" | null {
  if (rightPanel === "map") return viewMode === "editor" ? null : "map";
  if (rightPanel === "runner") return "runner";
  return null;
}

export interface SidePanelsProps {
  rightPanel: RightPanel;
  viewMode: ViewMode;
  /** The live preview, whose outline and headings the map follows. */
  preview: PreviewSession | null;
  scrollContainer: HTMLElement | null;
  runnerState: RunnerState;
  history: ExecutionRecord[];
  viewing: ExecutionRecord | null;
  onSelectHistory: (id: string | null) => void;
  onCopy: () => void;
  onReplaceDocument: (text: string) => void;
  onInsertBelow: (text: string) => void;
  onRetry: () => void;
  onStop: () => void;
  onRepeat?: RunnerPanelProps["onRepeat"];
  onReply?: RunnerPanelProps["onReply"];
  onContinue?: RunnerPanelProps["onContinue"];
  onNewConversation?: RunnerPanelProps["onNewConversation"];
  workbench?: RunnerPanelProps["workbench"];
  onRunnerWide?: RunnerPanelProps["onWideChange"];
  Markdown: MarkdownComponent;
}

/**
 * The right-hand column of the main row: the document map (preview,
 * scrollContainer) or the runner panel. The workspace's slot sets their width.
 */
export const SidePanels = memo(function SidePanels(props: SidePanelsProps) {
  switch (visibleSidePanel(props.rightPanel, props.viewMode)) {
    case "map":
      return <LiveDocumentMap session={props.preview} scrollContainer={props.scrollContainer} />;
    case "runner":
      return (
        <Suspense fallback={null}>
        <RunnerPanel
          state={props.runnerState}
          history={props.history}
          viewing={props.viewing}
          onSelectHistory={props.onSelectHistory}
          onCopy={props.onCopy}
          onReplaceDocument={props.onReplaceDocument}
          onInsertBelow={props.onInsertBelow}
          onRetry={props.onRetry}
          onStop={props.onStop}
          onRepeat={props.onRepeat}
          onReply={props.onReply}
          onContinue={props.onContinue}
          onNewConversation={props.onNewConversation}
          workbench={props.workbench}
          onWideChange={props.onRunnerWide}
          Markdown={props.Markdown}
        />
        </Suspense>
      );
    default:
      return null;
  }
});

import { useEffect, useState, type ReactNode } from "react";
import { PaneHandle } from "./PaneHandle";
import { editorBounds, EDITOR_SHARE, fitPanes, rightBounds, sidebarBounds, SIDEBAR_WIDTH, type PaneSizes, type RightPanelKind } from "./paneLayout";
import { persistentSettings as ps } from "./settings";
import { usePersistentState } from "../common/usePersistentState";

export interface WorkspaceProps {
  sidebar: ReactNode;
  /** Above the row of panes: header, toolbar, notices. */
  top: ReactNode;
  editor: ReactNode | null;
  preview: ReactNode | null;
  right: ReactNode | null;
  /** Which panel `right` is: it sets the width until the user sets one. */
  rightKind: RightPanelKind | null;
  bottom: ReactNode;
}

type Dragged = Partial<PaneSizes>;

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

/**
 * The window's columns: sidebar, then header over the editor, preview and
 * right panel. The panes' widths are the user's, kept in local storage and
 * fitted to the window; only this component renders while a handle moves,
 * the panes it is given are the same elements and stay as they are.
 */
export function Workspace({ sidebar, top, editor, preview, right, rightKind, bottom }: WorkspaceProps) {
  const windowWidth = useWindowWidth();
  const [sidebarWidth, setSidebarWidth] = usePersistentState(ps.sidebarWidth.key, ps.sidebarWidth.initial);
  const [editorShare, setEditorShare] = usePersistentState(ps.editorShare.key, ps.editorShare.initial);
  const [rightWidth, setRightWidth] = usePersistentState(ps.rightWidth.key, ps.rightWidth.initial);
  const [dragged, setDragged] = useState<Dragged>({});
  const sizes: PaneSizes = { sidebarWidth, editorShare, rightWidth, ...dragged };
  const shown = right !== null && rightKind !== null;
  const layout = fitPanes({ windowWidth, sizes, editor: editor !== null, preview: preview !== null, right: shown ? rightKind : null });
  const shareOf = (width: number) => Math.round((width / layout.content) * 1000) / 10;

  const side = sidebarBounds(windowWidth);
  const split = editorBounds(layout.content);
  const edge = rightBounds(layout.row);

  return (
    <>
      <div id="pane-sidebar" className="relative flex h-full shrink-0" style={{ width: layout.sidebar }}>
        {sidebar}
        <PaneHandle
          label="Ridimensiona barra laterale"
          controls="pane-sidebar"
          edge="right"
          value={layout.sidebar}
          min={side.min}
          max={side.max}
          whole={windowWidth}
          onPreview={(w) => setDragged(w === null ? {} : { sidebarWidth: w })}
          onCommit={(w) => {
            setSidebarWidth(w);
            setDragged({});
          }}
          onReset={() => setSidebarWidth(SIDEBAR_WIDTH.initial)}
        />
      </div>
      <div className="flex min-w-0 flex-1 flex-col overflow-hidden">
        {top}
        <div className="relative flex min-h-0 flex-1">
          {/* The note itself is the main landmark; the right panel is a landmark of its own beside it. */}
          <main aria-label="Nota" className="flex h-full min-w-0 flex-1">
          {editor !== null && (
            <div
              id="pane-editor"
              className={layout.editor === null ? "relative flex h-full min-w-0 flex-1" : "relative flex h-full min-w-0 shrink-0 border-r border-zinc-800"}
              style={layout.editor === null ? undefined : { width: layout.editor }}
            >
              {editor}
              {/* A panel over the whole preview has its handle here: the split waits until it is beside again. */}
              {layout.editor !== null && !(layout.rightOverlays && layout.right !== null && layout.editor + layout.right >= layout.content - 8) && (
                <PaneHandle
                  label="Ridimensiona editor e anteprima"
                  controls="pane-editor"
                  edge="right"
                  value={layout.editor}
                  min={split.min}
                  max={split.max}
                  whole={layout.content}
                  onPreview={(w) => setDragged(w === null ? {} : { editorShare: shareOf(w) })}
                  onCommit={(w) => {
                    setEditorShare(shareOf(w));
                    setDragged({});
                  }}
                  onReset={() => setEditorShare(EDITOR_SHARE.initial)}
                />
              )}
            </div>
          )}
          {preview !== null && <div className="flex h-full min-w-0 flex-1">{preview}</div>}
          </main>
          {shown && layout.right !== null && (
            <div
              id="pane-right"
              data-overlay={layout.rightOverlays ? "true" : undefined}
              // The slot sets the width: a panel's own width class gives way to it.
              className={
                layout.rightOverlays
                  ? "absolute inset-y-0 right-0 z-20 flex h-full bg-zinc-950 shadow-[-12px_0_24px_rgba(0,0,0,0.45)] [&>aside]:!w-full"
                  : "relative flex h-full shrink-0 [&>aside]:!w-full"
              }
              style={{ width: layout.right }}
            >
              {right}
              <PaneHandle
                label="Ridimensiona pannello destro"
                controls="pane-right"
                edge="left"
                value={layout.right}
                min={edge.min}
                max={layout.rightMax}
                whole={layout.row}
                onPreview={(w) => setDragged(w === null ? {} : { rightWidth: w })}
                onCommit={(w) => {
                  setRightWidth(w);
                  setDragged({});
                }}
                onReset={() => setRightWidth(null)}
              />
            </div>
          )}
        </div>
        <footer aria-label="Barra di stato">{bottom}</footer>
      </div>
    </>
  );
}

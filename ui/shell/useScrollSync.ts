import { EditorView } from "@codemirror/view";
import { useCallback, useEffect, useRef } from "react";
import type { DocumentStore } from "../editor/documentStore";
import { editorLinePane } from "../editor/editorLinePane";
import { previewLinePane } from "../preview/previewLinePane";
import type { PreviewSession } from "../preview/previewSession";
import { ScrollSync } from "./scrollSync";
import { persistentSettings as ps, type ViewMode } from "./settings";
import { usePersistentState } from "../common/usePersistentState";

export interface ScrollSyncInputs {
  store: DocumentStore;
  editorView: EditorView | null;
  preview: PreviewSession | null;
  /** The preview's scrolling pane. */
  previewElement: HTMLElement | null;
  viewMode: ViewMode;
}

/**
 * The editor and the preview follow each other by line while the setting
 * is on and both are shown; a heading clicked in the outline moves the
 * editor to its line as well, whether or not they follow each other.
 */
export function useScrollSync({ store, editorView, preview, previewElement, viewMode }: ScrollSyncInputs) {
  const [on, setOn] = usePersistentState(ps.scrollSync.key, ps.scrollSync.initial);
  const toggle = useCallback(() => setOn((was) => !was), [setOn]);
  const sync = useRef<ScrollSync | null>(null);
  const active = on && viewMode === "split";

  useEffect(() => {
    const content = previewElement?.firstElementChild;
    if (!active || !editorView || !preview || !previewElement || !(content instanceof HTMLElement)) return;
    const editor = editorLinePane(editorView);
    const started = new ScrollSync([editor, previewLinePane(preview, previewElement, content)]);
    sync.current = started;
    started.lead(editor);
    // Another note opens at its top in the editor: the preview goes there too.
    let generation = store.generation;
    const stop = store.subscribe(() => {
      if (store.generation === generation) return;
      generation = store.generation;
      started.lead(editor);
    });
    return () => {
      stop();
      started.dispose();
      sync.current = null;
    };
  }, [active, editorView, preview, previewElement, store]);

  useEffect(() => {
    if (!preview || !editorView) return;
    return preview.subscribeChosenHeading((id) => {
      // A long note's preview may have to read as far as the heading first.
      sync.current?.holdStill(shownSoon(preview, id));
      void preview.headingOffset(id).then((offset) => {
        // The editor may have gone (another view mode) while the worker answered.
        if (offset === null || !editorView.dom.isConnected) return;
        const line = editorView.state.doc.lineAt(Math.min(offset, editorView.state.doc.length));
        editorView.dispatch({ selection: { anchor: line.from }, effects: EditorView.scrollIntoView(line.from, { y: "start" }) });
      });
    });
  }, [preview, editorView]);

  return { scrollSync: on, onToggleScrollSync: toggle };
}

// A heading the preview never shows (one with markup in it has no id) holds the panes no longer than this.
const HEADING_WAIT_MS = 10_000;

/** Settles once the preview shows the heading `id`, or after a while. */
function shownSoon(preview: PreviewSession, id: string): Promise<void> {
  return new Promise((resolve) => {
    if (preview.headings.get(id)) {
      resolve();
      return;
    }
    const done = () => {
      stop();
      clearTimeout(timer);
      resolve();
    };
    const stop = preview.headings.subscribe(() => {
      if (preview.headings.get(id)) done();
    });
    const timer = setTimeout(done, HEADING_WAIT_MS);
  });
}

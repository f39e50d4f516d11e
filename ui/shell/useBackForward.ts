import type { EditorView } from "@codemirror/view";
import { useCallback, useEffect, useRef, useState } from "react";
import { listen } from "../bridge";
import type { PreviewSession } from "../preview/previewSession";
import { holdPreviewAt, placeOf, restoreInEditor, type NotePlace } from "./notePosition";
import { isInside, movedPath } from "../vault/treeRows";
import type { NoteDocument } from "../note/useNoteDocument";

export interface BackForwardInput {
  activePath: string | null;
  setActivePath: (path: string | null) => void;
  doc: NoteDocument;
  editorView: EditorView | null;
  previewElement: HTMLElement | null;
  preview: PreviewSession | null;
}

interface Visit {
  path: string;
  place: NotePlace | null;
}

const NAVIGATE_EVENT = "app:navigate";

// Browsers' number of kept pages is far above what a person goes back through.
const KEEP = 100;

/**
 * Back and forward through the notes opened, as a browser goes through
 * pages: Alt+← and Alt+→, the mouse's back and forward buttons, or the
 * header's buttons. Each note comes back where the reader left it, in the
 * editor and in the preview.
 */
export function useBackForward({ activePath, setActivePath, doc, editorView, previewElement, preview }: BackForwardInput) {
  const visits = useRef<Visit[]>([]);
  const at = useRef(-1);
  const going = useRef<string | null>(null);
  const [, setShown] = useState(0);
  const [restore, setRestore] = useState<Visit | null>(null);
  const views = useRef({ editorView, previewElement, docPath: doc.docPath });
  views.current = { editorView, previewElement, docPath: doc.docPath };

  // Where the reader is in the note being left, while it is still shown.
  const keepPlace = () => {
    const visit = visits.current[at.current];
    const { editorView, previewElement, docPath } = views.current;
    if (visit && visit.path === docPath) visit.place = placeOf(editorView, previewElement);
  };

  useEffect(() => {
    if (activePath === null) return;
    if (going.current === activePath) {
      going.current = null;
      return;
    }
    going.current = null;
    if (visits.current[at.current]?.path === activePath) return;
    keepPlace();
    const kept = visits.current.slice(Math.max(0, at.current + 1 - KEEP + 1), at.current + 1);
    kept.push({ path: activePath, place: null });
    visits.current = kept;
    at.current = kept.length - 1;
    setShown((n) => n + 1);
  }, [activePath]);

  const go = useCallback(
    (step: number) => {
      const next = at.current + step;
      const visit = visits.current[next];
      if (!visit) return;
      keepPlace();
      at.current = next;
      going.current = visit.path;
      setRestore({ ...visit });
      setActivePath(visit.path);
      setShown((n) => n + 1);
    },
    [setActivePath],
  );
  const back = useCallback(() => go(-1), [go]);
  const forward = useCallback(() => go(1), [go]);

  // Back in its note: the place it was left at.
  const { docPath, store } = doc;
  const stopHolding = useRef(() => {});
  useEffect(() => () => stopHolding.current(), []);
  useEffect(() => {
    if (!restore || docPath !== restore.path) return;
    setRestore(null);
    stopHolding.current();
    const place = restore.place;
    if (!place) return;
    if (editorView) restoreInEditor(editorView, place);
    if (previewElement && place.previewTop !== null) {
      const top = place.previewTop;
      stopHolding.current = holdPreviewAt(previewElement, preview, store.text(), () =>
        previewElement.scrollHeight - previewElement.clientHeight >= top ? top : null,
      );
    }
  }, [restore, docPath, editorView, previewElement, preview, store]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
      if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
      // Before the editor, whose own Alt+arrows move by syntax.
      e.preventDefault();
      e.stopPropagation();
      go(e.key === "ArrowLeft" ? -1 : 1);
    };
    window.addEventListener("keydown", onKey, true);
    // The mouse's back and forward buttons: the host tells them apart, the page cannot.
    let stop: (() => void) | null = null;
    let gone = false;
    listen<{ direction: string }>(NAVIGATE_EVENT, (e) => go(e.payload.direction === "back" ? -1 : 1))
      .then((unlisten) => (gone ? unlisten() : (stop = unlisten)))
      .catch(() => {});
    return () => {
      gone = true;
      stop?.();
      window.removeEventListener("keydown", onKey, true);
    };
  }, [go]);

  /** A note or folder moved: the visits follow it. */
  const onPathMoved = useCallback((from: string, to: string) => {
    for (const visit of visits.current) if (isInside(visit.path, from)) visit.path = movedPath(visit.path, from, to);
  }, []);

  return {
    canBack: at.current > 0,
    canForward: at.current < visits.current.length - 1,
    back,
    forward,
    onPathMoved,
  };
}

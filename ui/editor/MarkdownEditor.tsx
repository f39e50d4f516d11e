import { isolateHistory } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { useEffect, useRef } from "react";
import { markStartup } from "../common/startupMarks";
import type { DocumentStore } from "./documentStore";
import { createEditorState, type SlashTrigger } from "./editorState";
import type { NoteLinkSupport } from "./noteLinks";
import { readOnlyExtension, readOnlyMode } from "./readOnlyMode";

export interface MarkdownEditorProps {
  /** The document: the editor shows it and feeds its changes back. */
  store: DocumentStore;
  onReady?: (view: EditorView) => void;
  onSlashChange?: (trigger: SlashTrigger | null) => void;
  /** The note cannot be written: shown, never changed by typing. */
  readOnly?: boolean;
  /** The vault's notes for links: completion after "[[" and Ctrl+click. */
  links?: NoteLinkSupport | null;
}

/**
 * The Markdown source editor. The store is the document and the editor its
 * only writer: a keystroke goes from CodeMirror to the store and no further,
 * with no React render in between. When the store takes another document
 * (another note opened) the editor starts afresh, so no undo step can bring
 * the previous document's text into the new one.
 */
export function MarkdownEditor({ store, onReady, onSlashChange, readOnly = false, links = null }: MarkdownEditorProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const onSlashRef = useRef(onSlashChange);
  onSlashRef.current = onSlashChange;
  const readOnlyRef = useRef(readOnly);
  readOnlyRef.current = readOnly;
  const linksRef = useRef(links);
  linksRef.current = links;
  const viewRef = useRef<EditorView | null>(null);

  useEffect(() => {
    const parent = containerRef.current;
    if (!parent) return;
    const slash = (trigger: SlashTrigger | null) => onSlashRef.current?.(trigger);
    const owner = { view: null as EditorView | null };
    const stateFor = () => createEditorState(store.doc, store, () => owner.view, slash, readOnlyRef.current, () => linksRef.current);
    const view = new EditorView({ state: stateFor(), parent });
    owner.view = view;
    markStartup("editor-built");
    viewRef.current = view;
    // Its own undo step, never merged with the typing just before it.
    const detach = store.attachEditor((change) =>
      view.dispatch({ changes: change, annotations: isolateHistory.of("full") }),
    );
    let generation = store.generation;
    const stop = store.subscribe(() => {
      if (store.generation === generation) return;
      generation = store.generation;
      view.setState(stateFor());
      view.dispatch({ effects: EditorView.scrollIntoView(0, { y: "start" }) });
    });
    onReady?.(view);
    return () => {
      stop();
      detach();
      viewRef.current = null;
      view.destroy();
    };
    // Built once per mount and store; later callbacks reach it through refs.
  }, [store]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: readOnlyMode.reconfigure(readOnlyExtension(readOnly)) });
  }, [readOnly]);

  return <div ref={containerRef} className="h-full w-full overflow-hidden" />;
}

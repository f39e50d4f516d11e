import { isolateHistory } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { useEffect, useRef } from "react";
import { createEditorState, type SlashTrigger } from "./editorState";

export interface MarkdownEditorProps {
  value: string;
  onChange: (text: string) => void;
  onReady?: (view: EditorView) => void;
  onSlashChange?: (trigger: SlashTrigger | null) => void;
  /**
   * Changes when `value` is another document rather than an edit of this one
   * (another note opened). The editor then starts afresh: no undo step can
   * bring the previous document's text into the new one.
   */
  documentKey?: string | number;
}

/** The Markdown source editor. Controlled: the parent owns the text. */
export function MarkdownEditor({ value, onChange, onReady, onSlashChange, documentKey }: MarkdownEditorProps) {
  const containerRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const onChangeRef = useRef(onChange);
  const onSlashRef = useRef(onSlashChange);
  onChangeRef.current = onChange;
  onSlashRef.current = onSlashChange;

  // `received` is the last `value` looked at; `agreed` the last text the view
  // and the parent both hold. Typing hands the reported string straight back,
  // and that identity check spares building the whole document per keystroke.
  const received = useRef<string | null>(null);
  const agreed = useRef<string | null>(null);
  const appliedKey = useRef(documentKey);

  const forwardersRef = useRef<{ change: (text: string) => void; slash: (t: SlashTrigger | null) => void }>();
  if (!forwardersRef.current) {
    forwardersRef.current = {
      change: (text) => {
        agreed.current = text;
        onChangeRef.current(text);
      },
      slash: (trigger) => onSlashRef.current?.(trigger),
    };
  }
  const forwarders = forwardersRef.current;

  // A value with CR line breaks comes back in the editor's LF form at once.
  const reportIfNormalised = (view: EditorView, given: string) => {
    const text = view.state.doc.toString();
    if (text !== given) forwarders.change(text);
  };

  useEffect(() => {
    const parent = containerRef.current;
    if (!parent) return;
    const view = new EditorView({ state: createEditorState(value, forwarders.change, forwarders.slash), parent });
    viewRef.current = view;
    received.current = agreed.current = value;
    appliedKey.current = documentKey;
    onReady?.(view);
    reportIfNormalised(view, value);
    return () => {
      view.destroy();
      viewRef.current = null;
    };
    // Built once per mount; later props reach it through the refs above.
  }, []);

  useEffect(() => {
    const view = viewRef.current;
    if (!view) return;
    if (documentKey !== appliedKey.current) {
      appliedKey.current = documentKey;
      received.current = agreed.current = value;
      view.setState(createEditorState(value, forwarders.change, forwarders.slash));
      view.dispatch({ effects: EditorView.scrollIntoView(0, { y: "start" }) });
      reportIfNormalised(view, value);
      return;
    }
    if (value === received.current) return;
    received.current = value;
    if (value === agreed.current) return;
    if (view.state.doc.toString() === value) {
      agreed.current = value;
      return;
    }
    // Its own undo step, never merged with the typing just before it.
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: value },
      annotations: isolateHistory.of("full"),
    });
  }, [value, documentKey]);

  return <div ref={containerRef} className="h-full w-full overflow-hidden" />;
}

import { useCallback, useMemo, useRef, useState } from "react";
import { fs, history as historyHost } from "../bridge";
import type { DeletedNote } from "../bridge/history";
import { errorText } from "../bridge/errorText";
import type { HistoryDialogProps, HistoryTarget } from "./HistoryDialog";
import { restoredPath, vaultRelative } from "./historyFormat";
import type { NoteHistory } from "./noteHistory";

export interface HistoryViewInput {
  history: NoteHistory;
  /** The editor's document. */
  store: { text(): string; replace(text: string): void };
  /** The note whose text is in the editor. */
  docPath: string | null;
  vaultPath: string | null;
  reload: () => Promise<void>;
  setActivePath: (path: string | null) => void;
  notify: (message: string) => void;
}

const reader = { list: historyHost.list, read: historyHost.read, deletedList: historyHost.deletedList };

function parentOf(path: string): string {
  return path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
}

/** The "Cronologia" dialog's state and actions; App opens it and renders the dialog with `dialog`. */
export function useHistoryView({ history, store, docPath, vaultPath, reload, setActivePath, notify }: HistoryViewInput) {
  const [target, setTarget] = useState<HistoryTarget | null>(null);
  const latest = useRef({ docPath, vaultPath, notify });
  latest.current = { docPath, vaultPath, notify };

  const openFor = useCallback((path: string) => setTarget({ kind: "note", path }), []);
  const openDeleted = useCallback(() => setTarget({ kind: "deleted" }), []);
  const onClose = useCallback(() => setTarget(null), []);
  const currentText = useCallback((path: string) => (latest.current.docPath === path ? store.text() : null), [store]);

  // One edit in the editor, so ⌘Z takes it back; what it replaces is kept first.
  const onRestore = useCallback(
    (path: string, text: string) => {
      setTarget(null);
      if (latest.current.docPath !== path) return;
      void history.beforeReplace(path, store.text(), "restore");
      store.replace(text);
      latest.current.notify("Versione ripristinata: ⌘Z per annullare.");
    },
    [history, store],
  );

  const onRestoreDeleted = useCallback(
    async (note: DeletedNote, text: string) => {
      try {
        const path = await restoredPath(note.path, fs.exists);
        await fs.mkdir(parentOf(path), { recursive: true });
        await fs.writeTextFile(path, text);
        await historyHost.revive(note.noteId, path);
        setTarget(null);
        await reload();
        setActivePath(path);
        latest.current.notify(`Nota ripristinata: ${vaultRelative(path, latest.current.vaultPath)}`);
      } catch (e) {
        latest.current.notify(`Ripristino non riuscito: ${errorText(e)}`);
      }
    },
    [reload, setActivePath],
  );

  const dialog: HistoryDialogProps = useMemo(
    () => ({ target, vaultPath, reader, currentText, onRestore, onRestoreDeleted: (n, t) => void onRestoreDeleted(n, t), onClose }),
    [target, vaultPath, currentText, onRestore, onRestoreDeleted, onClose],
  );
  return { dialog, openFor, openDeleted };
}

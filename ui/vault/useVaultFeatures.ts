import { EditorView } from "@codemirror/view";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { listen, vault } from "../bridge";
import type { SearchEvent } from "../bridge/vault";
import type { ConfirmTrashDialogProps } from "./ConfirmTrashDialog";
import { alertError, errorText } from "../bridge/errorText";
import { noteItems, withRecent } from "./quickOpen";
import type { QuickOpenDialogProps } from "./QuickOpenDialog";
import type { TreeFileActions } from "./TreeContextMenu";
import { baseName, invalidNameReason, parentFolder } from "./treeRows";
import { createFolder, createUniqueNote, joinPath, type VaultEntry } from "./vault";
import type { SearchTarget, VaultSearchPanelProps } from "./VaultSearchPanel";
import { IDLE_SEARCH, VaultSearchController, type SearchState } from "./vaultSearch";
import { matchVaultShortcut } from "./vaultShortcuts";
import type { TypeAhead } from "../common/typeAhead";

/** What the vault's actions need of the note in the editor. */
export interface OpenNote {
  docPath: string | null;
  /** Runs `move` (of the open note or a folder above it) with whatever must happen around it. */
  moveOpenNote: (from: string, to: string, move: () => Promise<void>) => Promise<void>;
  /** Runs `remove` (of the open note or a folder above it) with whatever must happen around it. */
  removeOpenNote: (path: string, remove: () => Promise<void>) => Promise<void>;
  store: { text(): string };
}

export interface VaultFeaturesInput {
  vaultPath: string | null;
  entries: VaultEntry[];
  reload: () => Promise<void>;
  activePath: string | null;
  setActivePath: (path: string | null) => void;
  doc: OpenNote;
  editorView: EditorView | null;
  /** The map or the runner: choosing one closes the search, whose place it is. */
  rightPanel: unknown;
  /** A note or folder has a new path: what is kept by path follows it. */
  onPathMoved?: (from: string, to: string) => void;
  /** Holds the keys typed while a note is being made or opened. */
  typeAhead?: TypeAhead;
  /** A new note exists: it opens and the tree asks for its name. */
  onNoteCreated?: (path: string) => void;
  /** The editor takes the focus once it shows this note. */
  focusEditorAt?: (path: string) => void;
  /** Runs `trash`, which deletes `path`, with whatever must happen around it. */
  aroundTrash?: (path: string, trash: () => Promise<void>) => Promise<void>;
}

// The search starts this long after the last key: typing a word runs one search, not one per letter.
const SEARCH_DELAY_MS = 150;

/**
 * What a large vault needs beyond the tree: the file actions of the tree's
 * rows, quick open, the search panel, and opening a search result at its
 * line. App holds this state through the hook and hands the pieces to the
 * sidebar, the overlays and the side panel.
 */
export function useVaultFeatures(input: VaultFeaturesInput) {
  const { vaultPath, entries, reload, activePath, setActivePath, doc, editorView, rightPanel, onPathMoved, typeAhead, onNoteCreated, focusEditorAt, aroundTrash } = input;
  const { moveOpenNote, removeOpenNote, store } = doc;

  // Tree actions.
  const [pendingTrash, setPendingTrash] = useState<VaultEntry | null>(null);
  const fileActions: TreeFileActions = useMemo(
    () => ({
      async onRename(entry, newName) {
        const reason = invalidNameReason(newName);
        if (reason) return reason;
        const to = joinPath(parentFolder(entry.path), newName.trim());
        try {
          await moveOpenNote(entry.path, to, () => vault.rename(entry.path, to));
        } catch (e) {
          return errorText(e);
        }
        onPathMoved?.(entry.path, to);
        await reload();
        return null;
      },
      async onMove(path, folder) {
        const to = joinPath(folder, baseName(path));
        try {
          await moveOpenNote(path, to, () => vault.rename(path, to));
          onPathMoved?.(path, to);
        } catch (e) {
          alertError("Impossibile spostare:", e);
        }
        await reload();
      },
      onTrash: setPendingTrash,
      async onNewNoteIn(folder) {
        typeAhead?.start();
        let path: string;
        try {
          path = await createUniqueNote(folder, "nuova-nota");
        } catch (e) {
          typeAhead?.take();
          alertError("Errore creazione nota:", e);
          return;
        }
        await reload();
        if (onNoteCreated) onNoteCreated(path);
        else setActivePath(path);
      },
      async onNewFolderIn(folder) {
        const name = window.prompt("Nome cartella:");
        if (!name) return;
        try {
          await createFolder(folder, name);
        } catch (e) {
          alertError("Errore creazione cartella:", e);
          return;
        }
        await reload();
      },
    }),
    [moveOpenNote, reload, setActivePath, onPathMoved, typeAhead, onNoteCreated],
  );
  const confirmTrash = useCallback(async () => {
    const entry = pendingTrash;
    setPendingTrash(null);
    if (!entry) return;
    try {
      const trash = () => vault.trash(entry.path);
      await removeOpenNote(entry.path, aroundTrash ? () => aroundTrash(entry.path, trash) : trash);
    } catch (e) {
      alertError("Impossibile spostare nel cestino:", e);
    }
    await reload();
  }, [pendingTrash, removeOpenNote, reload, aroundTrash]);
  const cancelTrash = useCallback(() => setPendingTrash(null), []);
  const confirm: ConfirmTrashDialogProps = { entry: pendingTrash, onConfirm: () => void confirmTrash(), onCancel: cancelTrash };

  // Quick open, with the notes opened in this run first.
  const [quickOpenOpen, setQuickOpenOpen] = useState(false);
  const [recent, setRecent] = useState<string[]>([]);
  useEffect(() => {
    if (activePath !== null) setRecent((r) => withRecent(r, activePath));
  }, [activePath]);
  const notes = useMemo(() => noteItems(entries), [entries]);
  const onQuickOpenPick = useCallback(
    (path: string) => {
      // Typing goes on in the chosen note, from the key after Enter.
      focusEditorAt?.(path);
      setQuickOpenOpen(false);
      setActivePath(path);
    },
    [setActivePath, focusEditorAt],
  );
  const onQuickOpenClose = useCallback(() => setQuickOpenOpen(false), []);
  const quickOpen: QuickOpenDialogProps = { open: quickOpenOpen, notes, recent, onPick: onQuickOpenPick, onClose: onQuickOpenClose };

  // Search across the vault.
  const [searchOpen, setSearchOpen] = useState(false);
  const [focusKey, setFocusKey] = useState(0);
  const [query, setQuery] = useState("");
  const [matchCase, setMatchCase] = useState(false);
  const [regex, setRegex] = useState(false);
  const [searchState, setSearchState] = useState<SearchState>(IDLE_SEARCH);
  const shownPanel = useRef(rightPanel);
  useEffect(() => {
    if (shownPanel.current === rightPanel) return;
    shownPanel.current = rightPanel;
    setSearchOpen(false);
  }, [rightPanel]);
  const [controller] = useState(
    () =>
      new VaultSearchController(
        {
          start: vault.search,
          cancel: vault.cancelSearch,
          listen: (event, handler) => listen<SearchEvent>(event, (e) => handler(e.payload)),
          newId: () => crypto.randomUUID(),
        },
        setSearchState,
      ),
  );
  const docPath = doc.docPath;
  const searchInput = useRef({ vaultPath, docPath });
  searchInput.current = { vaultPath, docPath };
  useEffect(() => {
    if (!searchOpen || vaultPath === null || query === "") {
      controller.stop();
      return;
    }
    controller.pending();
    const timer = setTimeout(() => {
      const { docPath } = searchInput.current;
      // The open note as it is in the editor, saved or not.
      const openNotes = docPath !== null ? [{ path: docPath, text: store.text() }] : [];
      void controller.run(vaultPath, query, { matchCase, regex }, openNotes);
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [controller, store, searchOpen, vaultPath, query, matchCase, regex]);
  useEffect(() => () => controller.stop(), [controller]);

  // A result opens its note with the match selected and in view, once the
  // note is in the editor.
  const [reveal, setReveal] = useState<SearchTarget | null>(null);
  useEffect(() => {
    if (!reveal || !editorView || docPath !== reveal.path) return;
    const doc = editorView.state.doc;
    const line = doc.line(Math.min(Math.max(1, reveal.line), doc.lines));
    const from = Math.min(line.from + reveal.column, line.to);
    const to = Math.min(from + reveal.length, line.to);
    editorView.dispatch({ selection: { anchor: from, head: to }, effects: EditorView.scrollIntoView(from, { y: "center" }) });
    editorView.focus();
    setReveal(null);
  }, [reveal, editorView, docPath]);
  const onOpenResult = useCallback(
    (target: SearchTarget) => {
      setReveal(target);
      setActivePath(target.path);
    },
    [setActivePath],
  );

  const searchPanel: VaultSearchPanelProps = {
    vaultPath,
    query,
    matchCase,
    regex,
    state: searchState,
    focusKey,
    onQueryChange: setQuery,
    onToggleCase: useCallback(() => setMatchCase((v) => !v), []),
    onToggleRegex: useCallback(() => setRegex((v) => !v), []),
    onOpen: onOpenResult,
    onClose: useCallback(() => setSearchOpen(false), []),
  };

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const shortcut = matchVaultShortcut(e);
      if (shortcut === null) return;
      e.preventDefault();
      if (shortcut === "quickOpen") setQuickOpenOpen(true);
      else {
        setSearchOpen(true);
        setFocusKey((k) => k + 1);
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  return { fileActions, confirm, quickOpen, searchOpen, searchPanel };
}

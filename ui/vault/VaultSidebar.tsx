import { FilePlus, FolderOpen, FolderPlus, RefreshCw } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import { FileTreeItem, TREE_ROW_HEIGHT } from "./FileTreeItem";
import { TreeContextMenu, type TreeFileActions, type TreeMenuTarget } from "./TreeContextMenu";
import { MoveToFolderDialog } from "./MoveToFolderDialog";
import { isInside, keepFoldersOf, moveTargets, parentFolder, renamedNote, treeKeyMove, visibleRows, type ExpandState } from "./treeRows";
import type { TypeAhead } from "../common/typeAhead";
import { joinPath } from "./vault";
import { useListWindow } from "../common/useListWindow";
import type { VaultEntry } from "./vault";
import { vaultDisplayName } from "./vaultSidebar";

export type { TreeFileActions };

export interface VaultSidebarProps {
  vaultPath: string | null;
  entries: VaultEntry[];
  /** False while the vault's first listing is on its way: an empty tree then shows no "empty folder". */
  listed?: boolean;
  activePath: string | null;
  onPickVault: () => void;
  onSelect: (path: string) => void;
  onNewNote: () => void;
  onNewFolder: () => void;
  onRefresh: () => void;
  fileActions?: TreeFileActions;
  /** A note just created whose name the user now gives; keys typed meanwhile are in `typeAhead`. */
  naming?: string | null;
  typeAhead?: TypeAhead;
  /** The new note's name is settled (kept or changed): its path now. */
  onNamed?: (path: string) => void;
}

const actionClass = "p-1 rounded text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100 transition-colors";

// Up to this many rows are all drawn; a longer tree draws the rows in view.
const DRAW_ALL_ROWS = 300;
const DRAG_THRESHOLD = 5;

interface Drag {
  path: string;
  x: number;
  y: number;
  moving: boolean;
}

export const VaultSidebar = memo(function VaultSidebar(props: VaultSidebarProps) {
  const { vaultPath, entries, activePath, onSelect, fileActions } = props;
  const name = vaultDisplayName(vaultPath);

  // Folders opened or closed by hand; a new vault starts afresh.
  const [expand, setExpand] = useState<ExpandState>(() => new Map());
  const [expandVault, setExpandVault] = useState(vaultPath);
  if (expandVault !== vaultPath) {
    setExpandVault(vaultPath);
    setExpand(new Map());
  }
  useEffect(() => setExpand((s) => keepFoldersOf(s, entries)), [entries]);
  const onToggle = useCallback((path: string) => {
    setExpand((s) => {
      const depth0 = entries.some((e) => e.path === path);
      const next = new Map(s);
      next.set(path, !(s.get(path) ?? depth0));
      return next;
    });
  }, [entries]);

  const rows = useMemo(() => visibleRows(entries, expand), [entries, expand]);

  // Windowing: the body's scroll position and height pick the rows drawn.
  const body = useRef<HTMLDivElement>(null);
  const { windowed, start, end, padTop, padBottom, onScroll, show } = useListWindow(body, rows.length, TREE_ROW_HEIGHT, { drawAll: DRAW_ALL_ROWS });

  // Rename in place, the context menu, and the row F2 and Canc act on.
  const [renaming, setRenaming] = useState<{ path: string; error: string | null; fresh?: boolean } | null>(null);
  // The row that takes the focus once it is drawn: where a rename ended.
  const [focusRow, setFocusRow] = useState<string | null>(null);
  const { naming, typeAhead, onNamed } = props;
  const named = useRef<string | null>(null);
  useEffect(() => {
    if (!naming) named.current = null;
    if (!naming || named.current === naming) return;
    named.current = naming;
    // Its folder opens, so the name field can be shown.
    const folder = parentFolder(naming);
    if (folder !== vaultPath) setExpand((s) => (s.get(folder) ? s : new Map(s).set(folder, true)));
    setRenaming({ path: naming, error: null, fresh: true });
  }, [naming, vaultPath]);
  useEffect(() => {
    if (focusRow === null) return;
    const row = [...(body.current?.querySelectorAll<HTMLElement>("button[data-path]") ?? [])].find((b) => b.getAttribute("data-path") === focusRow);
    if (!row) return;
    row.focus();
    setFocusRow(null);
  });
  // The row Tab lands on: the one last focused, else the open note, else the first.
  const [cursor, setCursor] = useState<string | null>(null);
  const tabStop = rows.some((r) => r.entry.path === cursor) ? cursor : rows.some((r) => r.entry.path === activePath) ? activePath : rows[0]?.entry.path ?? null;
  const onFocusRow = useCallback((e: FocusEvent) => {
    const path = (e.target as HTMLElement).closest<HTMLElement>("button[data-path]")?.getAttribute("data-path");
    if (path) setCursor(path);
  }, []);
  const [menu, setMenu] = useState<TreeMenuTarget | null>(null);
  const [moving, setMoving] = useState<VaultEntry | null>(null);
  const onContextMenu = useCallback((entry: VaultEntry | null, e: MouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    setMenu({ entry, x: e.clientX, y: e.clientY });
  }, []);
  const onRowContextMenu = useCallback((entry: VaultEntry, e: MouseEvent) => onContextMenu(entry, e), [onContextMenu]);
  const startRename = useCallback((entry: VaultEntry) => setRenaming({ path: entry.path, error: null }), []);
  const freshName = renaming?.fresh === true;
  const onRenameSubmit = useCallback(
    async (entry: VaultEntry, typed: string) => {
      if (!fileActions) return;
      // What is typed next belongs to the new note, which is still being renamed.
      if (freshName) typeAhead?.start();
      const newName = entry.isDirectory ? typed.trim() : renamedNote(entry.name, typed).name;
      const to = joinPath(parentFolder(entry.path), newName);
      const refused = newName === entry.name ? null : await fileActions.onRename(entry, newName);
      setRenaming((r) => (r?.path !== entry.path ? r : refused === null ? null : { ...r, error: refused }));
      if (refused !== null) return;
      if (freshName) onNamed?.(to);
      else setFocusRow(to);
    },
    [fileActions, freshName, typeAhead, onNamed],
  );
  const onRenameCancel = useCallback(
    (how: "escape" | "blur") => {
      const path = renaming?.path ?? null;
      setRenaming(null);
      if (path === null || how === "blur") return;
      // Escape on a new note keeps the name it was given; writing goes on in it.
      if (freshName) onNamed?.(path);
      else setFocusRow(path);
    },
    [renaming, freshName, onNamed],
  );
  const takeTyped = useCallback(
    () => (freshName && typeAhead ? typeAhead.takeLine() : { text: "", ended: false }),
    [freshName, typeAhead],
  );

  const entryAt = useCallback((path: string | null) => rows.find((r) => r.entry.path === path)?.entry ?? null, [rows]);
  const onKeyDown = useCallback(
    (e: KeyboardEvent) => {
      if (renaming || e.altKey || e.ctrlKey || e.metaKey) return;
      const from = (e.target as HTMLElement).closest<HTMLElement>("button[data-path]")?.getAttribute("data-path");
      const index = rows.findIndex((r) => r.entry.path === from);
      const move = index < 0 ? null : treeKeyMove(rows, index, e.key);
      if (move) {
        e.preventDefault();
        if ("expand" in move) setExpand((s) => new Map(s).set(move.expand, move.open));
        else {
          // A long tree draws the rows in view only: the row is shown, then focused once drawn.
          show(move.focus);
          setFocusRow(rows[move.focus].entry.path);
        }
        return;
      }
      if (!fileActions) return;
      const target = (e.target as HTMLElement).closest<HTMLElement>("[data-path]");
      const entry = entryAt(target?.getAttribute("data-path") ?? null);
      if (!entry) return;
      if (e.key === "F2") {
        e.preventDefault();
        startRename(entry);
      } else if (e.key === "Delete") {
        e.preventDefault();
        fileActions.onTrash(entry);
      } else if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) {
        // The menu opens at the row, as a right click on it would.
        e.preventDefault();
        const box = target!.getBoundingClientRect();
        setMenu({ entry, x: box.left + 24, y: box.bottom });
      }
    },
    [fileActions, renaming, entryAt, startRename, rows, show],
  );

  // Drag and drop onto a folder (or the empty part of the tree, the vault
  // itself), with pointer events: the row follows the pointer's target.
  const drag = useRef<Drag | null>(null);
  const [dropFolder, setDropFolder] = useState<string | null>(null);
  const [dragging, setDragging] = useState(false);
  const swallowClick = useRef(false);
  const dropTargetAt = useCallback(
    (source: string, x: number, y: number): string | null => {
      if (vaultPath === null) return null;
      const under = document.elementFromPoint(x, y) as HTMLElement | null;
      if (!under || !body.current?.contains(under)) return null;
      const row = under.closest<HTMLElement>("button[data-path]");
      let folder: string | null;
      if (!row) folder = vaultPath;
      else folder = row.hasAttribute("aria-expanded") ? row.getAttribute("data-path") : null;
      if (folder === null || isInside(folder, source) || folder === parentFolder(source)) return null;
      return folder;
    },
    [vaultPath],
  );
  const onRowPointerDown = useCallback((entry: VaultEntry, e: PointerEvent) => {
    if (e.button !== 0) return;
    drag.current = { path: entry.path, x: e.clientX, y: e.clientY, moving: false };
  }, []);
  useEffect(() => {
    if (!fileActions) return;
    const onMove = (e: globalThis.PointerEvent) => {
      const d = drag.current;
      if (!d) return;
      if (!d.moving && Math.hypot(e.clientX - d.x, e.clientY - d.y) < DRAG_THRESHOLD) return;
      if (!d.moving) setDragging(true);
      d.moving = true;
      setDropFolder(dropTargetAt(d.path, e.clientX, e.clientY));
    };
    const onUp = (e: globalThis.PointerEvent) => {
      const d = drag.current;
      drag.current = null;
      if (!d?.moving) return;
      swallowClick.current = true;
      setTimeout(() => (swallowClick.current = false), 0);
      const folder = dropTargetAt(d.path, e.clientX, e.clientY);
      setDropFolder(null);
      setDragging(false);
      if (folder !== null) fileActions.onMove(d.path, folder);
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onUp);
    return () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onUp);
    };
  }, [fileActions, dropTargetAt]);
  const onClickCapture = useCallback((e: MouseEvent) => {
    if (swallowClick.current) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, []);

  const items = rows.slice(start, end).map(({ entry, depth, expanded }) => (
    <FileTreeItem
      key={entry.path}
      entry={entry}
      depth={depth}
      expanded={expanded}
      activePath={activePath}
      dropTarget={entry.path === dropFolder}
      tabStop={entry.path === tabStop}
      renaming={renaming?.path === entry.path ? renaming : null}
      onSelect={onSelect}
      onToggle={onToggle}
      onContextMenu={fileActions && onRowContextMenu}
      onPointerDown={fileActions && onRowPointerDown}
      onRenameSubmit={onRenameSubmit}
      onRenameCancel={onRenameCancel}
      takeTyped={takeTyped}
    />
  ));

  return (
    <aside aria-label="Vault" data-export-hide="true" className="flex h-full w-full min-w-0 flex-col border-r border-zinc-800 bg-zinc-950/80">
      <div className="flex items-center gap-1 border-b border-zinc-800 px-2 py-2">
        <button
          type="button"
          title={vaultPath ?? "Scegli vault"}
          onClick={props.onPickVault}
          className="flex min-w-0 flex-1 items-center gap-1.5 rounded px-1.5 py-1 text-left text-sm text-zinc-200 hover:bg-zinc-800"
        >
          <FolderOpen size={13} className="shrink-0 text-emerald-500" />
          <span className="truncate">{name ?? "Apri vault…"}</span>
        </button>
        {vaultPath !== null && (
          <>
            <button type="button" title="Nuova nota" onClick={props.onNewNote} className={actionClass}>
              <FilePlus size={12} />
            </button>
            <button type="button" title="Nuova cartella" onClick={props.onNewFolder} className={actionClass}>
              <FolderPlus size={12} />
            </button>
            <button type="button" title="Aggiorna" onClick={props.onRefresh} className={actionClass}>
              <RefreshCw size={12} />
            </button>
          </>
        )}
      </div>
      <div
        ref={body}
        onScroll={onScroll}
        onKeyDown={onKeyDown}
        onFocus={onFocusRow}
        onClickCapture={onClickCapture}
        onContextMenu={fileActions && vaultPath !== null ? (e) => onContextMenu(null, e) : undefined}
        data-tree-body="true"
        data-drop-target={dragging && dropFolder === vaultPath ? "true" : undefined}
        className={dragging && dropFolder === vaultPath ? "flex-1 select-none overflow-y-auto py-1 bg-emerald-500/5" : "flex-1 select-none overflow-y-auto py-1"}
      >
        {vaultPath === null ? (
          <div className="space-y-2 px-4 py-3 text-xs text-zinc-400">
            <p>Nessuna cartella aperta.</p>
            <p>
              Clicca su <span className="text-zinc-300">Apri vault</span> per scegliere una cartella sul tuo computer.
            </p>
            <p>
              Tutti i file <code className="rounded bg-zinc-800 px-1 text-zinc-300">.md</code> al suo interno appariranno qui.
            </p>
          </div>
        ) : entries.length === 0 ? (
          props.listed !== false && <p className="px-4 py-3 text-xs text-zinc-400">Cartella vuota. Crea la tua prima nota.</p>
        ) : (
          <ul role="tree" aria-label="Note del vault" style={windowed ? { paddingTop: padTop, paddingBottom: padBottom } : undefined}>
            {items}
          </ul>
        )}
      </div>
      {menu && fileActions && vaultPath !== null && (
        <TreeContextMenu
          target={menu}
          vaultPath={vaultPath}
          actions={fileActions}
          onRename={startRename}
          onMoveTo={setMoving}
          onClose={() => setMenu(null)}
        />
      )}
      {moving && fileActions && vaultPath !== null && (
        <MoveToFolderDialog
          name={moving.name}
          vaultPath={vaultPath}
          folders={moveTargets(entries, vaultPath, moving)}
          onPick={(folder) => {
            setMoving(null);
            fileActions.onMove(moving.path, folder);
          }}
          onClose={() => setMoving(null)}
        />
      )}
    </aside>
  );
});

import { FilePlus, FolderInput, FolderPlus, History, Pencil, Trash2 } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { parentFolder } from "./treeRows";
import type { VaultEntry } from "./vault";

/** What the tree can do to the vault's files, each answered by App. */
export interface TreeFileActions {
  /** Resolves with the reason when the name is refused (it stays in edit), null when renamed. */
  onRename: (entry: VaultEntry, newName: string) => Promise<string | null>;
  onMove: (path: string, folder: string) => void;
  onTrash: (entry: VaultEntry) => void;
  onNewNoteIn: (folder: string) => void;
  onNewFolderIn: (folder: string) => void;
  /** Opens the versions of a note. */
  onHistory?: (entry: VaultEntry) => void;
}

/** Where the menu opened: on a row, or on the tree's empty part (entry null: the vault). */
export interface TreeMenuTarget {
  entry: VaultEntry | null;
  x: number;
  y: number;
}

export interface TreeContextMenuProps {
  target: TreeMenuTarget;
  vaultPath: string;
  actions: TreeFileActions;
  onRename: (entry: VaultEntry) => void;
  /** Picks a folder to move the entry to: dragging, for the keyboard. */
  onMoveTo?: (entry: VaultEntry) => void;
  onClose: () => void;
}

const itemClass = "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-zinc-200 hover:bg-zinc-800";

/** The tree's right-click menu: new note or folder in the folder, rename, a note's history, move to the trash. */
export function TreeContextMenu({ target, vaultPath, actions, onRename, onMoveTo, onClose }: TreeContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const { entry } = target;
  // New things go into the folder clicked, or beside the note clicked.
  const folder = entry === null ? vaultPath : entry.isDirectory ? entry.path : parentFolder(entry.path);

  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (!menu.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [onClose]);

  // The menu takes the focus, so the keyboard can walk it, and gives it back
  // to the row on closing unless the action chosen put it somewhere else.
  const [from] = useState(() => document.activeElement);
  const giveBack = () => {
    if (from instanceof HTMLElement && from.isConnected) from.focus({ preventScroll: true });
  };
  useLayoutEffect(() => {
    const box = menu.current;
    box?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    return () => {
      const now = document.activeElement;
      const lost = now === null || now === document.body || (box !== null && box.contains(now));
      if (lost) giveBack();
    };
    // Once: the menu is made anew for each opening.
  }, []);
  const onMenuKey = (e: ReactKeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[e.key];
    if (next !== undefined) {
      e.preventDefault();
      items[(next + items.length) % items.length]?.focus();
    } else if (e.key === "Tab") {
      e.preventDefault();
      onClose();
    }
  };

  // The row has the focus again before the action runs: a dialog it opens gives the focus back there.
  const run = (action: () => void) => () => {
    giveBack();
    onClose();
    action();
  };
  const left = Math.min(target.x, window.innerWidth - 200);
  const top = Math.min(target.y, window.innerHeight - 160);
  return (
    <div
      ref={menu}
      role="menu"
      aria-label="Azioni sul file"
      data-tree-menu="true"
      onKeyDown={onMenuKey}
      style={{ left, top }}
      className="fixed z-50 w-48 rounded-md border border-zinc-700 bg-zinc-900 py-1 shadow-2xl shadow-black/60"
    >
      <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onNewNoteIn(folder))}>
        <FilePlus size={13} aria-hidden="true" className="text-zinc-400" /> Nuova nota
      </button>
      <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onNewFolderIn(folder))}>
        <FolderPlus size={13} aria-hidden="true" className="text-zinc-400" /> Nuova cartella
      </button>
      {entry && (
        <>
          <div role="separator" className="my-1 border-t border-zinc-800" />
          <button type="button" role="menuitem" className={itemClass} onClick={run(() => onRename(entry))}>
            <Pencil size={13} aria-hidden="true" className="text-zinc-400" /> Rinomina
            <span className="ml-auto font-mono text-[10px] text-zinc-400">F2</span>
          </button>
          {onMoveTo && (
            <button type="button" role="menuitem" className={itemClass} onClick={run(() => onMoveTo(entry))}>
              <FolderInput size={13} aria-hidden="true" className="text-zinc-400" /> Sposta in…
            </button>
          )}
          {!entry.isDirectory && actions.onHistory && (
            <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onHistory!(entry))}>
              <History size={13} aria-hidden="true" className="text-zinc-400" /> Cronologia
            </button>
          )}
          <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onTrash(entry))}>
            <Trash2 size={13} aria-hidden="true" className="text-zinc-400" /> Sposta nel cestino
            <span className="ml-auto font-mono text-[10px] text-zinc-400">Canc</span>
          </button>
        </>
      )}
    </div>
  );
}

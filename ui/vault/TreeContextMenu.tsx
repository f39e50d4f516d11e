import { FilePlus, FolderPlus, History, Pencil, Trash2 } from "lucide-react";
import { useEffect, useRef } from "react";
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
  onClose: () => void;
}

const itemClass = "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm text-zinc-200 hover:bg-zinc-800";

/** The tree's right-click menu: new note or folder in the folder, rename, a note's history, move to the trash. */
export function TreeContextMenu({ target, vaultPath, actions, onRename, onClose }: TreeContextMenuProps) {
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

  const run = (action: () => void) => () => {
    onClose();
    action();
  };
  const left = Math.min(target.x, window.innerWidth - 200);
  const top = Math.min(target.y, window.innerHeight - 160);
  return (
    <div
      ref={menu}
      role="menu"
      data-tree-menu="true"
      style={{ left, top }}
      className="fixed z-50 w-48 rounded-md border border-zinc-700 bg-zinc-900 py-1 shadow-2xl shadow-black/60"
    >
      <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onNewNoteIn(folder))}>
        <FilePlus size={13} className="text-zinc-400" /> Nuova nota
      </button>
      <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onNewFolderIn(folder))}>
        <FolderPlus size={13} className="text-zinc-400" /> Nuova cartella
      </button>
      {entry && (
        <>
          <div className="my-1 border-t border-zinc-800" />
          <button type="button" role="menuitem" className={itemClass} onClick={run(() => onRename(entry))}>
            <Pencil size={13} className="text-zinc-400" /> Rinomina
            <span className="ml-auto font-mono text-[10px] text-zinc-500">F2</span>
          </button>
          {!entry.isDirectory && actions.onHistory && (
            <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onHistory!(entry))}>
              <History size={13} className="text-zinc-400" /> Cronologia
            </button>
          )}
          <button type="button" role="menuitem" className={itemClass} onClick={run(() => actions.onTrash(entry))}>
            <Trash2 size={13} className="text-zinc-400" /> Sposta nel cestino
            <span className="ml-auto font-mono text-[10px] text-zinc-500">Canc</span>
          </button>
        </>
      )}
    </div>
  );
}

import { ChevronDown, ChevronRight, File, FileText, Folder } from "lucide-react";
import { memo, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import { renamedNote } from "./treeRows";
import type { VaultEntry } from "./vault";
import { noteLabel, rowIndent } from "./vaultSidebar";

/** Every row is this tall, so a long tree can draw only the rows in view. */
export const TREE_ROW_HEIGHT = 28;

export interface FileTreeItemProps {
  entry: VaultEntry;
  depth: number;
  /** Folders: whether the children are shown (the sidebar keeps it). */
  expanded: boolean;
  activePath: string | null;
  /** A folder a dragged row would land in. */
  dropTarget?: boolean;
  /** The row the Tab key lands on in the tree (one row at a time is a tab stop). */
  tabStop?: boolean;
  /** The name being edited in place, with the reason it was refused, if any. */
  renaming?: { error: string | null } | null;
  onSelect: (path: string) => void;
  onToggle: (path: string) => void;
  onContextMenu?: (entry: VaultEntry, e: MouseEvent) => void;
  onPointerDown?: (entry: VaultEntry, e: PointerEvent) => void;
  onRenameSubmit?: (entry: VaultEntry, name: string) => void;
  /** Escape gives the name up on purpose; leaving the field only drops it. */
  onRenameCancel?: (how: "escape" | "blur") => void;
  /** Keys typed before the field appeared, up to an Enter, which it takes in as if typed into it. */
  takeTyped?: () => { text: string; ended: boolean };
}

const rowStyle = (depth: number, isNote: boolean) => ({ paddingLeft: rowIndent(depth, isNote), height: TREE_ROW_HEIGHT });

/** One row of the file tree: a folder (click toggles it) or a note (click opens it). */
export const FileTreeItem = memo(function FileTreeItem(props: FileTreeItemProps) {
  const { entry, depth, expanded, activePath, renaming } = props;
  const isNote = !entry.isDirectory;
  if (renaming) return <RenameRow {...props} error={renaming.error} />;

  const common = {
    type: "button" as const,
    role: "treeitem",
    "aria-level": depth + 1,
    tabIndex: props.tabStop ? 0 : -1,
    "data-path": entry.path,
    onContextMenu: props.onContextMenu && ((e: MouseEvent) => props.onContextMenu!(entry, e)),
    onPointerDown: props.onPointerDown && ((e: PointerEvent) => props.onPointerDown!(entry, e)),
    style: rowStyle(depth, isNote),
  };

  if (entry.isDirectory) {
    return (
      <li role="none">
        <button
          {...common}
          aria-expanded={expanded}
          data-drop-target={props.dropTarget ? "true" : undefined}
          onClick={() => props.onToggle(entry.path)}
          className={
            props.dropTarget
              ? "flex w-full items-center gap-1 py-1 pr-2 text-left text-sm text-emerald-300 bg-emerald-500/20 outline-none"
              : "flex w-full items-center gap-1 py-1 pr-2 text-left text-sm text-zinc-300 hover:bg-zinc-800/60 outline-none focus-visible:bg-zinc-800"
          }
        >
          {expanded ? <ChevronDown size={12} aria-hidden="true" className="shrink-0 text-zinc-400" /> : <ChevronRight size={12} aria-hidden="true" className="shrink-0 text-zinc-400" />}
          <Folder size={13} aria-hidden="true" className="shrink-0 text-zinc-400" />
          <span className="truncate">{entry.name}</span>
        </button>
      </li>
    );
  }

  const active = entry.path === activePath;
  const Icon = entry.name.endsWith(".md") ? FileText : File;
  return (
    <li role="none">
      <button
        {...common}
        aria-current={active ? "true" : undefined}
        aria-selected={active}
        onClick={() => props.onSelect(entry.path)}
        className={
          active
            ? "flex w-full items-center gap-1.5 py-1 pr-2 text-left text-sm bg-emerald-500/10 text-emerald-400 border-r-2 border-emerald-500 outline-none"
            : "flex w-full items-center gap-1.5 py-1 pr-2 text-left text-sm text-zinc-300 hover:bg-zinc-800/60 outline-none focus-visible:bg-zinc-800"
        }
      >
        <Icon size={13} aria-hidden="true" className="shrink-0" />
        <span className="truncate">{noteLabel(entry.name)}</span>
      </button>
    </li>
  );
});

/** The row as a text field holding the name; Enter renames, Escape gives up. */
function RenameRow(props: FileTreeItemProps & { error: string | null }) {
  const { entry, depth } = props;
  const [name, setName] = useState(entry.name);
  const input = useRef<HTMLInputElement>(null);
  const submitted = useRef(false);
  // Where the caret goes once the field shows this text.
  const caret = useRef<{ text: string; at: number } | null>(null);
  // Layout effects: nothing typed may land between the field appearing and
  // its text and selection being set.
  useLayoutEffect(() => {
    const el = input.current;
    if (!el) return;
    el.focus();
    // The name without its extension is what one usually changes.
    const dot = entry.isDirectory ? -1 : entry.name.lastIndexOf(".");
    const base = dot > 0 ? dot : entry.name.length;
    const typed = props.takeTyped?.() ?? { text: "", ended: false };
    if (typed.text === "" && !typed.ended) {
      el.setSelectionRange(0, base);
      return;
    }
    const next = typed.text === "" ? entry.name : typed.text + entry.name.slice(base);
    caret.current = { text: next, at: typed.text === "" ? base : typed.text.length };
    setName(next);
    if (typed.ended) {
      submitted.current = true;
      props.onRenameSubmit?.(entry, next);
    }
    // Once, when the field appears for this entry.
  }, [entry.path]);
  useLayoutEffect(() => {
    if (caret.current === null || caret.current.text !== name) return;
    input.current?.setSelectionRange(caret.current.at, caret.current.at);
    caret.current = null;
  }, [name]);
  // A refused name may be mended and sent again; leaving the field drops it then.
  useEffect(() => {
    if (props.error) submitted.current = false;
  }, [props.error]);
  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Enter") {
      e.preventDefault();
      submitted.current = true;
      props.onRenameSubmit?.(entry, name);
    } else if (e.key === "Escape") {
      e.preventDefault();
      props.onRenameCancel?.("escape");
    }
  };
  const leaves = !entry.isDirectory && name.trim() !== "" && renamedNote(entry.name, name).leavesTree;
  return (
    <li role="none" className="relative">
      <div style={rowStyle(depth, !entry.isDirectory)} className="flex items-center pr-2">
        <input
          ref={input}
          aria-label="Nuovo nome"
          data-rename-path={entry.path}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={onKeyDown}
          // A submitted name is being applied: the field goes when it is.
          onBlur={() => !submitted.current && props.onRenameCancel?.("blur")}
          className={
            props.error
              ? "w-full rounded border border-red-500 bg-zinc-900 px-1 py-0.5 text-sm text-zinc-100 outline-none"
              : "w-full rounded border border-emerald-600 bg-zinc-900 px-1 py-0.5 text-sm text-zinc-100 outline-none"
          }
        />
      </div>
      {props.error ? (
        <p role="alert" className="absolute left-2 right-2 z-10 rounded border border-red-800 bg-red-950 px-2 py-1 text-xs text-red-200 shadow-lg">
          {props.error}
        </p>
      ) : (
        leaves && (
          <p role="status" className="absolute left-2 right-2 z-10 rounded border border-amber-800 bg-amber-950 px-2 py-1 text-xs text-amber-200 shadow-lg">
            «{name.trim()}» non è una nota: il file uscirà dall'albero del vault.
          </p>
        )
      )}
    </li>
  );
}

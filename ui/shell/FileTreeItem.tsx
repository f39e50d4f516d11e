import { ChevronDown, ChevronRight, File, FileText, Folder } from "lucide-react";
import { useState } from "react";
import type { VaultEntry } from "./vault";
import { noteLabel, rowIndent } from "./vaultSidebar";

export interface FileTreeItemProps {
  entry: VaultEntry;
  depth: number;
  activePath: string | null;
  onSelect: (path: string) => void;
}

export function FileTreeItem({ entry, depth, activePath, onSelect }: FileTreeItemProps) {
  const [expanded, setExpanded] = useState(depth === 0);

  if (entry.isDirectory) {
    return (
      <li>
        <button
          type="button"
          data-path={entry.path}
          aria-expanded={expanded}
          onClick={() => setExpanded((e) => !e)}
          style={{ paddingLeft: rowIndent(depth, false) }}
          className="flex w-full items-center gap-1 py-1 pr-2 text-left text-sm text-zinc-300 hover:bg-zinc-800/60"
        >
          {expanded ? <ChevronDown size={12} className="shrink-0 text-zinc-500" /> : <ChevronRight size={12} className="shrink-0 text-zinc-500" />}
          <Folder size={13} className="shrink-0 text-zinc-500" />
          <span className="truncate">{entry.name}</span>
        </button>
        {expanded && entry.children && (
          <ul>
            {entry.children.map((child) => (
              <FileTreeItem key={child.path} entry={child} depth={depth + 1} activePath={activePath} onSelect={onSelect} />
            ))}
          </ul>
        )}
      </li>
    );
  }

  const active = entry.path === activePath;
  const Icon = entry.name.endsWith(".md") ? FileText : File;
  return (
    <li>
      <button
        type="button"
        data-path={entry.path}
        aria-current={active ? "true" : undefined}
        onClick={() => onSelect(entry.path)}
        style={{ paddingLeft: rowIndent(depth, true) }}
        className={
          active
            ? "flex w-full items-center gap-1.5 py-1 pr-2 text-left text-sm bg-emerald-500/10 text-emerald-400 border-r-2 border-emerald-500"
            : "flex w-full items-center gap-1.5 py-1 pr-2 text-left text-sm text-zinc-300 hover:bg-zinc-800/60"
        }
      >
        <Icon size={13} className="shrink-0" />
        <span className="truncate">{noteLabel(entry.name)}</span>
      </button>
    </li>
  );
}

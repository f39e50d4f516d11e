import { Link2, X } from "lucide-react";
import { memo } from "react";
import { SidePanelFrame } from "../common/SidePanelFrame";
import { findNoteLinks } from "../common/wikiLinks";
import type { Backlink } from "./backlinks";
import type { ScanState } from "./useBacklinks";
import type { SearchTarget } from "../vault/VaultSearchPanel";
import { noteLabel } from "../vault/vaultSidebar";

export interface BacklinksPanelProps {
  vaultPath: string | null;
  notePath: string | null;
  backlinks: readonly Backlink[];
  scan: ScanState;
  /** Opens a linking note with its link selected. */
  onOpen: (target: SearchTarget) => void;
  onClose: () => void;
}

function groups(backlinks: readonly Backlink[]): [string, Backlink[]][] {
  const byNote = new Map<string, Backlink[]>();
  for (const b of backlinks) byNote.set(b.path, [...(byNote.get(b.path) ?? []), b]);
  return [...byNote];
}

/** Where the first link of a line starts and ends, to select it. */
function linkSpan(text: string): { column: number; length: number } {
  const link = findNoteLinks(text)[0];
  return link ? { column: link.from, length: link.to - link.from } : { column: 0, length: 0 };
}

/** The notes that link to the open one, each with the lines of its links; a line opens its note there. */
export const BacklinksPanel = memo(function BacklinksPanel({ vaultPath, notePath, backlinks, scan, onOpen, onClose }: BacklinksPanelProps) {
  const folderOf = (path: string) => {
    const rel = vaultPath && path.startsWith(vaultPath + "/") ? path.slice(vaultPath.length + 1) : path;
    return rel.includes("/") ? rel.slice(0, rel.lastIndexOf("/")) : "";
  };
  let body;
  if (notePath === null) body = <p className="p-3 text-xs text-zinc-400">Nessuna nota aperta.</p>;
  else if (backlinks.length === 0)
    body = <p className="p-3 text-xs text-zinc-400">{scan === "scanning" ? "Lettura dei collegamenti…" : "Nessuna nota collega questa."}</p>;
  else
    body = (
      <ul className="min-h-0 flex-1 overflow-y-auto py-1">
        {groups(backlinks).map(([path, lines]) => (
          <li key={path} className="px-2 py-1">
            <div className="truncate px-1 text-xs font-semibold text-zinc-200" title={path}>
              {noteLabel(path.slice(path.lastIndexOf("/") + 1))}
              {folderOf(path) && <span className="ml-1.5 font-normal text-zinc-400">{folderOf(path)}</span>}
            </div>
            {lines.map((b) => (
              <button
                key={b.line}
                type="button"
                data-backlink={`${path}:${b.line}`}
                onClick={() => onOpen({ path, line: b.line, ...linkSpan(b.text) })}
                className="flex w-full gap-2 rounded px-1 py-0.5 text-left text-xs text-zinc-400 hover:bg-zinc-800/70 hover:text-zinc-100"
              >
                <span className="shrink-0 font-mono text-zinc-400">{b.line}</span>
                <span className="truncate">{b.text.trim()}</span>
              </button>
            ))}
          </li>
        ))}
      </ul>
    );
  return (
    <SidePanelFrame
      title="Collegamenti in entrata"
      icon={Link2}
      className="flex h-full w-72 shrink-0 flex-col border-l border-zinc-800 bg-zinc-950/80"
      actions={
        <button type="button" title="Chiudi collegamenti" onClick={onClose} className="rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200">
          <X size={13} />
        </button>
      }
    >
      {body}
    </SidePanelFrame>
  );
});

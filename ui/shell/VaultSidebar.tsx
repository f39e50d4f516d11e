import { FilePlus, FolderOpen, FolderPlus, RefreshCw } from "lucide-react";
import { memo } from "react";
import { FileTreeItem } from "./FileTreeItem";
import type { VaultEntry } from "./vault";
import { vaultDisplayName } from "./vaultSidebar";

export interface VaultSidebarProps {
  vaultPath: string | null;
  entries: VaultEntry[];
  activePath: string | null;
  onPickVault: () => void;
  onSelect: (path: string) => void;
  onNewNote: () => void;
  onNewFolder: () => void;
  onRefresh: () => void;
}

const actionClass = "p-1 rounded text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100 transition-colors";

export const VaultSidebar = memo(function VaultSidebar(props: VaultSidebarProps) {
  const { vaultPath, entries, activePath, onSelect } = props;
  const name = vaultDisplayName(vaultPath);
  return (
    <aside data-export-hide="true" className="flex h-full w-64 shrink-0 flex-col border-r border-zinc-800 bg-zinc-950/80">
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
      <div className="flex-1 overflow-y-auto py-1">
        {vaultPath === null ? (
          <div className="space-y-2 px-4 py-3 text-xs text-zinc-500">
            <p>Nessuna cartella aperta.</p>
            <p>
              Clicca su <span className="text-zinc-300">Apri vault</span> per scegliere una cartella sul tuo computer.
            </p>
            <p>
              Tutti i file <code className="rounded bg-zinc-800 px-1 text-zinc-300">.md</code> al suo interno appariranno qui.
            </p>
          </div>
        ) : entries.length === 0 ? (
          <p className="px-4 py-3 text-xs text-zinc-500">Cartella vuota. Crea la tua prima nota.</p>
        ) : (
          <ul>
            {entries.map((entry) => (
              <FileTreeItem key={entry.path} entry={entry} depth={0} activePath={activePath} onSelect={onSelect} />
            ))}
          </ul>
        )}
      </div>
    </aside>
  );
});

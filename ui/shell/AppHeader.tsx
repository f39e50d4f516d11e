import { ArrowDownUp, Columns2, Eye, History, ListTree, Pencil, Play, Save, Settings2, Sprout } from "lucide-react";
import { memo, type ReactNode } from "react";
import { ExportMenu } from "../preview/ExportMenu";
import type { RightPanel, ViewMode } from "./settings";

export interface AppHeaderProps {
  title: string | null;
  hasUnsaved: boolean;
  viewMode: ViewMode;
  rightPanel: RightPanel;
  canSave: boolean;
  onOpenPalette: () => void;
  onViewMode: (mode: ViewMode) => void;
  onToggleMap: () => void;
  onToggleRunner: () => void;
  onRunPrompt: () => void;
  onOpenSettings: () => void;
  onSave: () => void;
  onExportHtml: () => void;
  onExportPdf: () => void;
  /** Opens the open note's versions; no button without it. */
  onOpenHistory?: () => void;
  /** Going back and forth through the notes opened, and their links. */
  navigation?: ReactNode;
  /** Whether the editor and the preview scroll together (shown in the split view only). */
  scrollSync: boolean;
  onToggleScrollSync: () => void;
}

const viewModes = [
  { mode: "editor", label: "Editor", Icon: Pencil },
  { mode: "split", label: "Split", Icon: Columns2 },
  { mode: "preview", label: "Preview", Icon: Eye },
] as const;

const iconButton = "p-1.5 rounded hover:bg-zinc-800 text-zinc-400 hover:text-zinc-100 transition-colors";

export const AppHeader = memo(function AppHeader(props: AppHeaderProps) {
  const { viewMode, rightPanel } = props;
  const mapOn = rightPanel === "map";
  const runnerOn = rightPanel === "runner";
  return (
    <header data-export-hide="true" className="flex items-center gap-3 border-b border-zinc-800 bg-zinc-950/80 px-3 py-2">
      <div className="flex min-w-0 flex-1 items-center gap-2">
        <Sprout size={18} className="shrink-0 text-emerald-500" />
        <h1 className="truncate text-sm font-semibold text-zinc-100">
          {props.title ?? "Folioray"}
          {props.hasUnsaved && <span className="ml-1.5 text-amber-500">•</span>}
        </h1>
      </div>

      {props.navigation}

      <button
        type="button"
        title="Command Palette (⌘K)"
        onClick={props.onOpenPalette}
        className="hidden md:flex items-center gap-2 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-400 hover:border-zinc-700 hover:text-zinc-200 transition-colors"
      >
        <span>Cerca comandi</span>
        <kbd className="rounded bg-zinc-800 px-1 font-mono text-[10px] text-zinc-400">⌘K</kbd>
      </button>

      <div className="flex items-center rounded-md border border-zinc-800 bg-zinc-900 p-0.5">
        {viewModes.map(({ mode, label, Icon }) => (
          <button
            key={mode}
            type="button"
            title={label}
            aria-pressed={viewMode === mode}
            onClick={() => props.onViewMode(mode)}
            className={
              viewMode === mode
                ? "flex items-center gap-1.5 rounded px-2 py-1 text-xs bg-zinc-700 text-zinc-100 shadow-sm"
                : "flex items-center gap-1.5 rounded px-2 py-1 text-xs text-zinc-400 hover:text-zinc-100"
            }
          >
            <Icon size={13} />
            <span className="hidden sm:inline">{label}</span>
          </button>
        ))}
      </div>

      <div className="flex items-center rounded-md border border-zinc-800 bg-zinc-900 p-0.5">
        {viewMode === "split" && (
          <button
            type="button"
            title={props.scrollSync ? "Disattiva scorrimento sincronizzato" : "Attiva scorrimento sincronizzato"}
            aria-pressed={props.scrollSync}
            onClick={props.onToggleScrollSync}
            className={props.scrollSync ? "rounded p-1 bg-zinc-700 text-emerald-400 shadow-sm" : "rounded p-1 text-zinc-400 hover:text-zinc-100"}
          >
            <ArrowDownUp size={14} />
          </button>
        )}
        <button
          type="button"
          title={mapOn ? "Nascondi mappa documento" : "Mostra mappa documento"}
          aria-pressed={mapOn}
          onClick={props.onToggleMap}
          className={mapOn ? "rounded p-1 bg-zinc-700 text-emerald-400 shadow-sm" : "rounded p-1 text-zinc-400 hover:text-zinc-100"}
        >
          <ListTree size={14} />
        </button>
        <button
          type="button"
          title={runnerOn ? "Nascondi Runner" : "Mostra Runner"}
          aria-pressed={runnerOn}
          onClick={props.onToggleRunner}
          className={runnerOn ? "rounded p-1 bg-zinc-700 text-emerald-400 shadow-sm" : "rounded p-1 text-zinc-400 hover:text-zinc-100"}
        >
          <Play size={14} />
        </button>
      </div>

      <button
        type="button"
        title="Esegui prompt (⌘R)"
        onClick={props.onRunPrompt}
        className="flex items-center gap-1.5 rounded-md bg-emerald-700 px-2.5 py-1 text-xs font-medium text-white hover:bg-emerald-800 transition-colors"
      >
        <Play size={13} />
        <span className="hidden sm:inline">Esegui</span>
      </button>

      <div className="flex items-center gap-0.5">
        <button type="button" title="Impostazioni (⌘,)" onClick={props.onOpenSettings} className={iconButton}>
          <Settings2 size={15} />
        </button>
        <ExportMenu onExportHtml={props.onExportHtml} onExportPdf={props.onExportPdf} />
        {props.onOpenHistory && (
          <button
            type="button"
            title="Cronologia della nota"
            disabled={!props.canSave}
            onClick={props.onOpenHistory}
            className="p-1.5 rounded hover:bg-zinc-800 text-zinc-400 hover:text-zinc-100 disabled:opacity-30 disabled:cursor-not-allowed transition-colors"
          >
            <History size={15} />
          </button>
        )}
        <button
          type="button"
          title="Salva (⌘S)"
          disabled={!props.canSave}
          onClick={props.onSave}
          className="p-1.5 rounded hover:bg-zinc-800 text-zinc-400 hover:text-zinc-100 disabled:opacity-30 disabled:cursor-not-allowed transition-colors"
        >
          <Save size={15} />
        </button>
      </div>
    </header>
  );
});

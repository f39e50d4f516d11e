import { TriangleAlert } from "lucide-react";
import type { DiskNotice } from "./noteController";

export interface DiskNoticeBarProps {
  notice: DiskNotice;
  onReload: () => void;
  onKeepMine: () => void;
}

const buttonClass = "rounded-md px-2.5 py-1 text-xs font-medium";

/** Above the editor while the note on disk and the editor's text disagree and the user has to choose. */
export function DiskNoticeBar({ notice, onReload, onKeepMine }: DiskNoticeBarProps) {
  if (notice === null) return null;
  return (
    <div
      role="alert"
      data-export-hide="true"
      data-testid="disk-notice"
      className="flex items-center gap-3 border-b border-amber-700/50 bg-amber-950/60 px-4 py-2 text-xs text-amber-100"
    >
      <TriangleAlert size={14} className="shrink-0 text-amber-400" />
      <span className="min-w-0 flex-1">
        {notice === "changed"
          ? "La nota è stata modificata sul disco da un altro programma, e qui ci sono modifiche non salvate."
          : "La nota non esiste più sul disco (eliminata, spostata o rinominata). Il testo resta qui finché non lo salvi."}
      </span>
      {notice === "changed" && (
        <button type="button" onClick={onReload} className={`${buttonClass} border border-amber-700 text-amber-100 hover:bg-amber-900`}>
          Ricarica dal disco
        </button>
      )}
      <button type="button" onClick={onKeepMine} className={`${buttonClass} bg-amber-600 text-white hover:bg-amber-500`}>
        {notice === "changed" ? "Mantieni le mie modifiche" : "Salva di nuovo qui"}
      </button>
    </div>
  );
}

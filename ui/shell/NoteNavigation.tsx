import { ArrowLeft, ArrowRight, Link2 } from "lucide-react";
import { memo } from "react";

export interface NoteNavigationProps {
  canBack: boolean;
  canForward: boolean;
  onBack: () => void;
  onForward: () => void;
  backlinksOpen: boolean;
  onToggleBacklinks: () => void;
}

const step = "rounded p-1 text-zinc-400 hover:text-zinc-100 disabled:cursor-not-allowed disabled:opacity-30";

/** The header's buttons for going through the notes opened, and for the notes that link here. */
export const NoteNavigation = memo(function NoteNavigation(props: NoteNavigationProps) {
  return (
    <div className="flex items-center rounded-md border border-zinc-800 bg-zinc-900 p-0.5">
      <button type="button" aria-label="Indietro" title="Indietro (Alt+←)" disabled={!props.canBack} onClick={props.onBack} className={step}>
        <ArrowLeft size={14} />
      </button>
      <button type="button" aria-label="Avanti" title="Avanti (Alt+→)" disabled={!props.canForward} onClick={props.onForward} className={step}>
        <ArrowRight size={14} />
      </button>
      <button
        type="button"
        title={props.backlinksOpen ? "Nascondi collegamenti in entrata" : "Mostra collegamenti in entrata"}
        aria-pressed={props.backlinksOpen}
        onClick={props.onToggleBacklinks}
        className={props.backlinksOpen ? "rounded p-1 bg-zinc-700 text-emerald-400 shadow-sm" : "rounded p-1 text-zinc-400 hover:text-zinc-100"}
      >
        <Link2 size={14} />
      </button>
    </div>
  );
});

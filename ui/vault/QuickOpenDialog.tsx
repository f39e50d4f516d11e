import { FileText } from "lucide-react";
import { useMemo, useState } from "react";
import { PickerDialog, PickerEmpty, PickerRow, usePicker } from "../common/PickerDialog";
import { noteRanker, type NoteItem } from "./quickOpen";

export interface QuickOpenDialogProps {
  open: boolean;
  notes: NoteItem[];
  /** Recently opened notes, newest first. */
  recent: string[];
  onPick: (path: string) => void;
  onClose: () => void;
}

/** Finds a note of the vault by name as you type, in the palette's look; Enter opens it. */
export function QuickOpenDialog({ open, notes, recent, onPick, onClose }: QuickOpenDialogProps) {
  const [query, setQuery] = useState("");
  // One ranker per list of notes: it remembers the last query's matches.
  const rank = useMemo(() => noteRanker(notes), [notes]);
  const shown = useMemo(() => (open ? rank(query, recent) : []), [open, rank, query, recent]);
  const picker = usePicker(open, [query, setQuery], shown, (note: NoteItem) => onPick(note.path), onClose);

  if (!open) return null;

  const renderRow = (i: number) => {
    const note = shown[i];
    return (
      <PickerRow
        key={note.path}
        picker={picker}
        index={i}
        dense
        data={{ "data-note-idx": i, "data-note-path": note.path }}
        onClick={() => onPick(note.path)}
      >
        {(active) => (
          <>
            <FileText size={14} className={active ? "shrink-0 text-emerald-400" : "shrink-0 text-zinc-400"} />
            <span className="min-w-0 truncate text-sm">{note.label}</span>
            <span className="ml-auto min-w-0 shrink truncate text-xs text-zinc-400">{note.folder}</span>
          </>
        )}
      </PickerRow>
    );
  };
  return (
    <PickerDialog
      picker={picker}
      label="Apri nota"
      placeholder="Cerca una nota per nome…"
      enterHint="apri"
      onClose={onClose}
      rows={{ count: shown.length, dense: true, render: renderRow }}
    >
      <PickerEmpty>{notes.length === 0 ? "Nessuna nota nel vault." : "Nessuna nota trovata."}</PickerEmpty>
    </PickerDialog>
  );
}

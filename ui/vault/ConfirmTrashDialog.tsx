import { Trash2 } from "lucide-react";
import { useRef } from "react";
import { ModalLayer } from "../common/ModalLayer";
import type { VaultEntry } from "./vault";
import { useEscapeKey } from "../common/useEscapeKey";

export interface ConfirmTrashDialogProps {
  entry: VaultEntry | null;
  onConfirm: () => void;
  onCancel: () => void;
}

function noteCount(entry: VaultEntry): number {
  return entry.isDirectory ? (entry.children ?? []).reduce((n, c) => n + noteCount(c), 0) : 1;
}

/** What goes to the trash, said in full before it goes. */
export function trashQuestion(entry: VaultEntry): string {
  if (!entry.isDirectory) return `La nota «${entry.name}» verrà spostata nel cestino.`;
  const n = noteCount(entry);
  return `La cartella «${entry.name}» e ${n === 1 ? "la nota" : `le ${n} note`} che contiene verranno spostate nel cestino.`;
}

/** The local history outlives the note: where to find it again. */
export function trashHistoryNote(entry: VaultEntry): string {
  return entry.isDirectory
    ? "Le versioni delle sue note restano nella cronologia di Folioray: potrai ripristinarle da «Note eliminate» (⌘K)."
    : "Le sue versioni restano nella cronologia di Folioray: potrai ripristinarla da «Note eliminate» (⌘K)."
}

/** Asks before a note or a folder goes to the desktop's trash; Escape or "Annulla" keeps it. */
export function ConfirmTrashDialog({ entry, onConfirm, onCancel }: ConfirmTrashDialogProps) {
  const confirm = useRef<HTMLButtonElement>(null);
  useEscapeKey(entry !== null, onCancel, confirm);
  if (!entry) return null;
  return (
    <ModalLayer
      kind="dialog"
      role="alertdialog"
      label="Sposta nel cestino"
      className="w-full max-w-md rounded-lg border border-zinc-800 bg-zinc-900 p-5 shadow-2xl shadow-black/50"
      onDismiss={onCancel}
    >
        <div className="flex items-start gap-3">
          <Trash2 size={18} className="mt-0.5 shrink-0 text-red-400" />
          <div className="min-w-0">
            <h2 className="text-sm font-semibold text-zinc-100">Spostare nel cestino?</h2>
            <p className="mt-1 break-words text-sm text-zinc-400">{trashQuestion(entry)}</p>
            <p className="mt-1 text-xs text-zinc-400">Potrai recuperarla dal cestino del sistema.</p>
            <p className="mt-1 text-xs text-zinc-400" data-trash-history="true">{trashHistoryNote(entry)}</p>
          </div>
        </div>
        <div className="mt-5 flex justify-end gap-2">
          <button type="button" onClick={onCancel} className="rounded px-3 py-1.5 text-sm text-zinc-300 hover:bg-zinc-800">
            Annulla
          </button>
          <button ref={confirm} type="button" onClick={onConfirm} className="rounded bg-red-600 px-3 py-1.5 text-sm font-medium text-white hover:bg-red-500">
            Sposta nel cestino
          </button>
        </div>
    </ModalLayer>
  );
}

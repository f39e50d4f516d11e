import { FilePlus, Link2 } from "lucide-react";
import { useRef, type ReactNode } from "react";
import type { LucideIcon } from "lucide-react";
import { ModalLayer } from "../common/ModalLayer";
import type { PendingNote } from "./useNoteLinks";
import type { PendingLinkUpdate } from "./useLinkUpdates";
import { useEscapeKey } from "../common/useEscapeKey";

interface AskProps {
  label: string;
  icon: LucideIcon;
  question: ReactNode;
  confirm: string;
  cancel: string;
  onConfirm: () => void;
  onCancel: () => void;
}

/** One question with two answers; Escape or the second answer says no. */
function Ask({ label, icon: Icon, question, confirm, cancel, onConfirm, onCancel }: AskProps) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  useEscapeKey(true, onCancel, confirmRef);
  return (
    <ModalLayer
      kind="dialog"
      role="alertdialog"
      label={label}
      className="w-full max-w-md rounded-lg border border-zinc-800 bg-zinc-900 p-5 shadow-2xl shadow-black/50"
      onDismiss={onCancel}
    >
      <div className="flex items-start gap-3">
        <Icon size={18} className="mt-0.5 shrink-0 text-emerald-400" />
        <div className="min-w-0">
          <h2 className="text-sm font-semibold text-zinc-100">{label}</h2>
          <p className="mt-1 break-words text-sm text-zinc-400">{question}</p>
        </div>
      </div>
      <div className="mt-5 flex justify-end gap-2">
        <button type="button" onClick={onCancel} className="rounded px-3 py-1.5 text-sm text-zinc-300 hover:bg-zinc-800">
          {cancel}
        </button>
        <button ref={confirmRef} type="button" onClick={onConfirm} className="rounded bg-emerald-700 px-3 py-1.5 text-sm font-medium text-white hover:bg-emerald-800">
          {confirm}
        </button>
      </div>
    </ModalLayer>
  );
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** How many links in how many notes a rename would write anew. */
export function updateQuestion(update: Pick<PendingLinkUpdate, "name" | "links" | "notes">): string {
  return `«${update.name}» ha un nuovo percorso. Aggiornare ${plural(update.links, "collegamento", "collegamenti")} in ${plural(update.notes, "nota", "note")}?`;
}

export interface LinkDialogsProps {
  createNote: { note: PendingNote | null; onConfirm: () => void; onCancel: () => void };
  update: { pending: PendingLinkUpdate | null; onConfirm: () => void; onCancel: () => void };
}

/** The questions links ask: make the note a link names, write links anew after a rename. */
export function LinkDialogs({ createNote, update }: LinkDialogsProps) {
  return (
    <>
      {createNote.note && (
        <Ask
          label="Crea nota"
          icon={FilePlus}
          question={`La nota «${createNote.note.name}» non esiste ancora. Crearla ${createNote.note.folder ? `in «${createNote.note.folder}»` : "nel vault"}?`}
          confirm="Crea nota"
          cancel="Annulla"
          onConfirm={createNote.onConfirm}
          onCancel={createNote.onCancel}
        />
      )}
      {update.pending && (
        <Ask
          label="Aggiorna collegamenti"
          icon={Link2}
          question={updateQuestion(update.pending)}
          confirm="Aggiorna"
          cancel="Non aggiornare"
          onConfirm={update.onConfirm}
          onCancel={update.onCancel}
        />
      )}
    </>
  );
}

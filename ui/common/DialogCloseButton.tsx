import { X } from "lucide-react";

/** The cross at the end of a dialog's title row; Escape does the same. */
export function DialogCloseButton({ onClose, className = "" }: { onClose: () => void; className?: string }) {
  return (
    <button
      type="button"
      title="Chiudi (ESC)"
      onClick={onClose}
      className={`flex-shrink-0 rounded p-1 text-zinc-400 transition-colors hover:bg-zinc-800 hover:text-zinc-100 ${className}`}
    >
      <X size={15} />
    </button>
  );
}

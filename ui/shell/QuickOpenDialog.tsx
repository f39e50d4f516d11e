import { FileText, Search } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { ModalLayer } from "../common/ModalLayer";
import { pointerMoved } from "./pointerMoved";
import { rankNotes, type NoteItem } from "./quickOpen";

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
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const shown = useMemo(() => (open ? rankNotes(notes, query, recent) : []), [open, notes, query, recent]);
  const latest = useRef({ shown, selected, onPick, onClose });
  latest.current = { shown, selected, onPick, onClose };

  useEffect(() => {
    if (!open) return;
    setQuery("");
    setSelected(0);
    const t = setTimeout(() => inputRef.current?.focus(), 0);
    return () => clearTimeout(t);
  }, [open]);

  useEffect(() => {
    listRef.current?.querySelector(`[data-note-idx="${selected}"]`)?.scrollIntoView({ block: "nearest" });
  }, [selected]);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      const { shown, selected, onPick, onClose } = latest.current;
      switch (e.key) {
        case "Escape":
          onClose();
          break;
        case "ArrowDown":
          if (shown.length > 0) setSelected((i) => Math.min(shown.length - 1, i + 1));
          break;
        case "ArrowUp":
          setSelected((i) => Math.max(0, i - 1));
          break;
        case "Enter":
          if (shown[selected]) onPick(shown[selected].path);
          break;
        default:
          return;
      }
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  if (!open) return null;

  return (
    <ModalLayer
      kind="palette"
      label="Apri nota"
      className="w-full max-w-xl max-h-[70vh] flex flex-col overflow-hidden rounded-lg border border-zinc-800 bg-zinc-900 shadow-2xl shadow-black/50"
      onDismiss={onClose}
    >
        <div className="flex items-center gap-2 px-3 py-2.5 border-b border-zinc-800">
          <Search size={15} className="flex-shrink-0 text-zinc-500" aria-hidden="true" />
          <input
            ref={inputRef}
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setSelected(0);
            }}
            placeholder="Cerca una nota per nome…"
            spellCheck={false}
            autoComplete="off"
            className="flex-1 min-w-0 bg-transparent outline-none text-sm text-zinc-100 placeholder:text-zinc-500"
          />
          <span className="text-[10px] font-mono text-zinc-500 px-1.5 py-0.5 rounded border border-zinc-800">ESC</span>
        </div>
        <div ref={listRef} className="flex-1 overflow-y-auto py-1">
          {shown.length === 0 ? (
            <div className="px-4 py-6 text-sm text-zinc-500 italic">{notes.length === 0 ? "Nessuna nota nel vault." : "Nessuna nota trovata."}</div>
          ) : (
            shown.map((note, i) => {
              const active = i === selected;
              return (
                <button
                  key={note.path}
                  type="button"
                  data-note-idx={i}
                  data-note-path={note.path}
                  tabIndex={-1}
                  className={
                    active
                      ? "w-full flex items-center gap-3 px-4 py-1.5 text-left bg-emerald-500/10 text-emerald-200"
                      : "w-full flex items-center gap-3 px-4 py-1.5 text-left text-zinc-200 hover:bg-zinc-800/60"
                  }
                  onMouseMove={(e) => {
                    if (pointerMoved(e.nativeEvent) && i !== latest.current.selected) setSelected(i);
                  }}
                  onClick={() => onPick(note.path)}
                >
                  <FileText size={14} className={active ? "shrink-0 text-emerald-400" : "shrink-0 text-zinc-500"} />
                  <span className="min-w-0 truncate text-sm">{note.label}</span>
                  <span className="ml-auto min-w-0 shrink truncate text-xs text-zinc-500">{note.folder}</span>
                </button>
              );
            })
          )}
        </div>
        <div className="flex items-center gap-4 px-4 py-2 border-t border-zinc-800 text-[10px] font-mono text-zinc-500">
          <span>↑↓ naviga</span>
          <span>↵ apri</span>
          <span>ESC chiudi</span>
        </div>
    </ModalLayer>
  );
}

import { Download, FileCode, Printer } from "lucide-react";
import { useEffect, useRef, useState } from "react";

export interface ExportMenuProps {
  onExportHtml: () => void;
  onExportPdf: () => void;
}

const item = "w-full flex items-center gap-2 px-3 py-2 text-sm text-zinc-200 hover:bg-zinc-800 transition-colors";

/** The header's export button and its two-item menu. */
export function ExportMenu({ onExportHtml, onExportPdf }: ExportMenuProps) {
  const [open, setOpen] = useState(false);
  const wrapper = useRef<HTMLDivElement>(null);

  // Only while open: a press outside or Escape closes the menu.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: MouseEvent) => {
      if (!wrapper.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      setOpen(false);
    };
    document.addEventListener("mousedown", onPointerDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("mousedown", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };

  return (
    <div ref={wrapper} className="relative">
      <button
        type="button"
        title="Esporta"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="p-1.5 rounded hover:bg-zinc-800 text-zinc-400 hover:text-zinc-100 disabled:opacity-30 disabled:cursor-not-allowed transition-colors"
      >
        <Download size={15} />
      </button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-full mt-1 w-52 rounded-lg border border-zinc-800 bg-zinc-900 shadow-xl shadow-black/50 py-1 z-30"
        >
          <button type="button" role="menuitem" className={item} onClick={() => choose(onExportHtml)}>
            <FileCode size={14} className="text-zinc-400" />
            <span className="flex-1 text-left">Esporta come HTML</span>
          </button>
          <button type="button" role="menuitem" className={item} onClick={() => choose(onExportPdf)}>
            <Printer size={14} className="text-zinc-400" />
            <span className="flex-1 text-left">Esporta come PDF</span>
          </button>
        </div>
      )}
    </div>
  );
}

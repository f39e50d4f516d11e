import { Download, FileCode, Printer } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";

export interface ExportMenuProps {
  onExportHtml: () => void;
  onExportPdf: () => void;
}

const item = "w-full flex items-center gap-2 px-3 py-2 text-sm text-zinc-200 hover:bg-zinc-800 transition-colors";

/** The header's export button and its two-item menu. */
export function ExportMenu({ onExportHtml, onExportPdf }: ExportMenuProps) {
  const [open, setOpen] = useState(false);
  const wrapper = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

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
      // Escape from inside the menu goes back to its button.
      if (wrapper.current?.contains(document.activeElement)) button.current?.focus();
    };
    document.addEventListener("mousedown", onPointerDown);
    document.addEventListener("keydown", onKeyDown);
    return () => {
      document.removeEventListener("mousedown", onPointerDown);
      document.removeEventListener("keydown", onKeyDown);
    };
  }, [open]);

  // An opened menu takes the focus on its first item, so the arrows walk it.
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
  }, [open]);
  const onMenuKey = (e: ReactKeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 }[e.key];
    if (next === undefined) return;
    e.preventDefault();
    items[(next + items.length) % items.length]?.focus();
  };

  const choose = (action: () => void) => {
    setOpen(false);
    action();
  };

  return (
    <div ref={wrapper} className="relative">
      <button
        ref={button}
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
          ref={menu}
          role="menu"
          aria-label="Esporta"
          onKeyDown={onMenuKey}
          className="absolute right-0 top-full mt-1 w-52 rounded-lg border border-zinc-800 bg-zinc-900 shadow-xl shadow-black/50 py-1 z-30"
        >
          <button type="button" role="menuitem" className={item} onClick={() => choose(onExportHtml)}>
            <FileCode size={14} aria-hidden="true" className="text-zinc-400" />
            <span className="flex-1 text-left">Esporta come HTML</span>
          </button>
          <button type="button" role="menuitem" className={item} onClick={() => choose(onExportPdf)}>
            <Printer size={14} aria-hidden="true" className="text-zinc-400" />
            <span className="flex-1 text-left">Esporta come PDF</span>
          </button>
        </div>
      )}
    </div>
  );
}

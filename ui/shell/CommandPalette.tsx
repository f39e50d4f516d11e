import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Search } from "lucide-react";
import { ModalLayer } from "../common/ModalLayer";
import { CommandIcon } from "./CommandIcon";
import { filterCommands, groupCommands, type PaletteCommand } from "./paletteCommands";
import { pointerMoved } from "./pointerMoved";

export type CommandPaletteProps = {
  open: boolean;
  commands: readonly PaletteCommand[];
  onClose: () => void;
  onPick: (command: PaletteCommand) => void;
};

export function CommandPalette({ open, commands, onClose, onPick }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  // Every opening starts afresh; reset during render so the first open frame
  // never shows the previous search.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQuery("");
      setSelected(0);
    }
  }

  const filtered = useMemo(() => filterCommands(commands, query), [commands, query]);
  const groups = useMemo(() => groupCommands(filtered), [filtered]);

  const latest = useRef({ filtered, selected, onClose, onPick });
  useLayoutEffect(() => {
    latest.current = { filtered, selected, onClose, onPick };
  });

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => inputRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const row = listRef.current?.querySelector(`[data-cmd-idx="${selected}"]`);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [open, selected, filtered]);

  useEffect(() => {
    if (!open) return;
    // Capture phase on the window, stopping the keys it handles: the palette
    // may open over the template dialog, and an Escape or Enter meant for the
    // palette must not also cancel or submit the dialog underneath.
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      const { filtered, selected, onClose, onPick } = latest.current;
      switch (e.key) {
        case "Escape":
          onClose();
          break;
        case "ArrowDown":
          if (filtered.length > 0) setSelected((i) => Math.min(filtered.length - 1, i + 1));
          break;
        case "ArrowUp":
          setSelected((i) => Math.max(0, i - 1));
          break;
        case "Enter": {
          const cmd = filtered[selected];
          if (cmd) onPick(cmd);
          break;
        }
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

  let index = 0;
  return (
    <ModalLayer
      kind="palette"
      label="Command Palette"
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
          placeholder="Cerca snippet, template, ASCII, azioni…"
          spellCheck={false}
          autoComplete="off"
          className="flex-1 min-w-0 bg-transparent outline-none text-sm text-zinc-100 placeholder:text-zinc-500"
        />
        <span className="text-[10px] font-mono text-zinc-500 px-1.5 py-0.5 rounded border border-zinc-800">ESC</span>
      </div>
      <div ref={listRef} role="listbox" aria-label="Comandi" className="flex-1 overflow-y-auto py-1">
        {filtered.length === 0 ? (
          <div data-empty="true" className="px-4 py-6 text-sm text-zinc-500 italic">Nessun risultato.</div>
        ) : (
          groups.map((g) => (
            <div key={g.group} role="group" aria-label={g.group}>
              <div className="px-4 pt-2 pb-1 text-[10px] font-semibold uppercase tracking-wider text-zinc-500">
                {g.group}
              </div>
              {g.items.map((cmd) => {
                const i = index++;
                const active = i === selected;
                return (
                  <button
                    key={cmd.id}
                    type="button"
                    data-cmd-idx={i}
                    tabIndex={-1}
                    role="option"
                    aria-selected={active}
                    className={
                      active
                        ? "w-full flex items-center gap-3 px-4 py-2 text-left bg-emerald-500/10 text-emerald-200"
                        : "w-full flex items-center gap-3 px-4 py-2 text-left text-zinc-200 hover:bg-zinc-800/60"
                    }
                    onMouseMove={(e) => {
                      if (pointerMoved(e.nativeEvent) && i !== latest.current.selected) setSelected(i);
                    }}
                    onClick={() => onPick(cmd)}
                  >
                    <CommandIcon name={cmd.icon} active={active} />
                    <span className="flex-1 min-w-0">
                      <span className="block text-sm truncate">{cmd.label}</span>
                      <span className="block text-xs text-zinc-500 truncate">{cmd.description}</span>
                    </span>
                  </button>
                );
              })}
            </div>
          ))
        )}
      </div>
      <div className="flex items-center gap-4 px-4 py-2 border-t border-zinc-800 text-[10px] font-mono text-zinc-500">
        <span>↑↓ naviga</span>
        <span>↵ inserisci</span>
        <span>ESC chiudi</span>
      </div>
    </ModalLayer>
  );
}

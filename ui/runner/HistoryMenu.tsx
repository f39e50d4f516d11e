import { History } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { modelDisplayName } from "./models";
import { useProviderDirectory } from "./providersContext";
import { formatClock, historyItemTitle } from "./runnerView";
import type { ExecutionRecord } from "./types";

export interface HistoryMenuProps {
  history: ExecutionRecord[];
  viewing: ExecutionRecord | null;
  onSelect(id: string | null): void;
}

export function HistoryMenu({ history, viewing, onSelect }: HistoryMenuProps) {
  const [open, setOpen] = useState(false);
  const directory = useProviderDirectory();
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointerDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", onPointerDown);
    return () => document.removeEventListener("mousedown", onPointerDown);
  }, [open]);

  const pick = (id: string | null) => {
    onSelect(id);
    setOpen(false);
  };

  return (
    <div ref={root} className="relative">
      <button
        type="button"
        title="Cronologia esecuzioni"
        aria-expanded={open}
        data-viewing-history={viewing ? "true" : undefined}
        onClick={() => setOpen((o) => !o)}
        className={
          viewing
            ? "rounded p-1 text-emerald-400 hover:bg-zinc-800"
            : "rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100"
        }
      >
        <History size={14} />
      </button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-full z-20 mt-1 max-h-[320px] w-[288px] overflow-y-auto rounded-md border border-zinc-800 bg-zinc-900 py-1 shadow-xl"
        >
          <button
            type="button"
            role="menuitem"
            aria-current={viewing ? undefined : "true"}
            onClick={() => pick(null)}
            className={
              viewing
                ? "block w-full px-3 py-1.5 text-left text-xs text-zinc-300 hover:bg-zinc-800"
                : "block w-full bg-emerald-500/10 px-3 py-1.5 text-left text-xs text-emerald-300 hover:bg-zinc-800"
            }
          >
            ▸ Esecuzione corrente
          </button>
          <div className="my-1 border-t border-zinc-800" />
          {history.map((record, i) => (
            <button
              key={`${record.id}-${i}`}
              type="button"
              role="menuitem"
              aria-current={viewing?.id === record.id ? "true" : undefined}
              onClick={() => pick(record.id)}
              className={
                viewing?.id === record.id
                  ? "block w-full bg-emerald-500/10 px-3 py-1.5 text-left hover:bg-zinc-800"
                  : "block w-full px-3 py-1.5 text-left hover:bg-zinc-800"
              }
            >
              <div className={record.errorMessage != null ? "truncate text-xs text-red-300" : "truncate text-xs text-zinc-200"}>
                {historyItemTitle(record)}
              </div>
              <div className="truncate text-[11px] text-zinc-400">
                {modelDisplayName(record.model, directory)} · {formatClock(record.startedAt)}
              </div>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

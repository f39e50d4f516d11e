import { Cog, Key, Settings2, SlidersVertical, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { AdvancedTab } from "./AdvancedTab";
import { ApiKeysTab } from "./ApiKeysTab";
import { ModelTab } from "./ModelTab";
import { SettingsNavItem } from "./SettingsNavItem";
import type { RunnerSettings } from "./types";

export interface SettingsDialogProps {
  open: boolean;
  settings: RunnerSettings;
  onChange(settings: RunnerSettings): void;
  onClose(): void;
}

const tabs = [
  { id: "keys", label: "Chiavi API", icon: Key },
  { id: "model", label: "Modello", icon: SlidersVertical },
  { id: "advanced", label: "Avanzate", icon: Cog },
] as const;

type TabId = (typeof tabs)[number]["id"];

export function SettingsDialog({ open, settings, onChange, onClose }: SettingsDialogProps) {
  // Survives closing: the dialog reopens on the tab last shown.
  const [tab, setTab] = useState<TabId>("keys");
  const pressStartedOnBackdrop = useRef(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [open, onClose]);

  useEffect(() => {
    if (open) box.current?.focus();
  }, [open]);

  if (!open) return null;

  return createPortal(
    // No backdrop blur: without a GPU, WebKitGTK recomposites a blurred
    // backdrop on every frame, and each key typed into the dialog took most
    // of a second to show (bench/runner).
    <div
      data-testid="settings-backdrop"
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4"
      onMouseDown={(e) => {
        pressStartedOnBackdrop.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        // A text selection dragged out of the dialog ends here too; only a click that began here closes.
        if (e.target === e.currentTarget && pressStartedOnBackdrop.current) onClose();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label="Impostazioni"
        tabIndex={-1}
        className="flex h-[560px] max-h-[90vh] w-full max-w-[672px] flex-col overflow-hidden rounded-xl border border-zinc-800 bg-zinc-950 shadow-2xl outline-none"
      >
        <div className="flex items-center gap-2 border-b border-zinc-800 px-4 py-3">
          <Settings2 size={16} className="text-emerald-500" />
          <h2 className="text-sm font-semibold text-zinc-100">Impostazioni</h2>
          <button
            type="button"
            title="Chiudi (ESC)"
            onClick={onClose}
            className="ml-auto rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100"
          >
            <X size={16} />
          </button>
        </div>
        <div className="flex min-h-0 flex-1">
          <nav className="w-[176px] shrink-0 border-r border-zinc-800 py-2">
            {tabs.map((t) => (
              <SettingsNavItem<TabId> key={t.id} id={t.id} active={tab === t.id} onClick={setTab} icon={t.icon}>
                {t.label}
              </SettingsNavItem>
            ))}
          </nav>
          <div className="min-w-0 flex-1 overflow-y-auto p-5">
            {tab === "keys" && <ApiKeysTab />}
            {tab === "model" && <ModelTab settings={settings} onChange={onChange} />}
            {tab === "advanced" && <AdvancedTab />}
          </div>
        </div>
      </div>
    </div>,
    document.body,
  );
}

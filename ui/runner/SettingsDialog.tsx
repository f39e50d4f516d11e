import { Cog, Key, Server, Settings2, SlidersVertical } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { DialogCloseButton } from "../common/DialogCloseButton";
import { ModalLayer } from "../common/ModalLayer";
import { AdvancedTab } from "./AdvancedTab";
import { ApiKeysTab } from "./ApiKeysTab";
import { ModelTab, type ModelTabProps } from "./ModelTab";
import { DEFAULT_NETWORK, type NetworkSettings } from "./networkSettings";
import type { ProviderConfig } from "./providers";
import { ProvidersTab, type ProvidersTabProps } from "./ProvidersTab";
import { SettingsNavItem } from "./SettingsNavItem";

const noModels: ProvidersTabProps["client"] = { listModels: async () => [] };
import type { RunnerSettings } from "./types";

export interface SettingsDialogProps {
  /** The account's models and how their list is doing; the catalogue without it. */
  accountModels?: ModelTabProps["account"];
  open: boolean;
  settings: RunnerSettings;
  onChange(settings: RunnerSettings): void;
  onClose(): void;
  /** The user's providers; without them the tab shows none and adds none. */
  providers?: { list: readonly ProviderConfig[]; onChange(providers: ProviderConfig[]): void; client: ProvidersTabProps["client"] };
  network?: NetworkSettings;
  onNetworkChange?(network: NetworkSettings): void;
}

const tabs = [
  { id: "keys", label: "Chiavi API", icon: Key },
  { id: "providers", label: "Provider", icon: Server },
  { id: "model", label: "Modello", icon: SlidersVertical },
  { id: "advanced", label: "Avanzate", icon: Cog },
] as const;

type TabId = (typeof tabs)[number]["id"];

export function SettingsDialog({ open, settings, onChange, onClose, accountModels, providers, network, onNetworkChange }: SettingsDialogProps) {
  // Survives closing: the dialog reopens on the tab last shown.
  const [tab, setTab] = useState<TabId>("keys");
  const box = useRef<HTMLDivElement>(null);

  // From the commit on: loaded lazily, the dialog may first show outside any
  // event, when passive effects wait for a frame.
  useLayoutEffect(() => {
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

  return (
    <ModalLayer
      kind="dialog"
      label="Impostazioni"
      className="flex h-[560px] max-h-[90vh] w-full max-w-[672px] flex-col overflow-hidden rounded-xl border border-zinc-800 bg-zinc-950 shadow-2xl outline-none"
      boxRef={box}
      focusable
      testId="settings-backdrop"
      onDismiss={onClose}
    >
      <div className="flex items-center gap-2 border-b border-zinc-800 px-4 py-3">
        <Settings2 size={16} className="text-emerald-500" />
        <h2 className="text-sm font-semibold text-zinc-100">Impostazioni</h2>
        <DialogCloseButton onClose={onClose} className="ml-auto" />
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
          {tab === "providers" && (
            <ProvidersTab providers={providers?.list ?? []} onChange={providers?.onChange ?? (() => {})} client={providers?.client ?? noModels} />
          )}
          {tab === "model" && <ModelTab settings={settings} onChange={onChange} account={accountModels} providers={providers?.list} />}
          {tab === "advanced" && <AdvancedTab network={network ?? DEFAULT_NETWORK} onChange={onNetworkChange ?? (() => {})} />}
        </div>
      </div>
    </ModalLayer>
  );
}

import { FolderOpen } from "lucide-react";
import { useId, useRef, useState } from "react";
import { deleteProxyPassword, openLogFolder, saveProxyPassword } from "../bridge/network";
import { errorText } from "../bridge/errorText";
import { proxyUrlProblem, type NetworkSettings, type ProxyMode } from "./networkSettings";

export interface AdvancedTabProps {
  network: NetworkSettings;
  onChange(network: NetworkSettings): void;
}

const labelClass = "mb-1.5 block text-xs font-medium text-zinc-300";
const hintClass = "mt-1 text-[11px] text-zinc-400";
const fieldClass =
  "rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none";
const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40";

const PROXY_MODES: readonly { id: ProxyMode; label: string }[] = [
  { id: "system", label: "Dal sistema (variabili d'ambiente)" },
  { id: "none", label: "Nessun proxy" },
  { id: "url", label: "Questo proxy" },
];

export function AdvancedTab({ network, onChange }: AdvancedTabProps) {
  const id = useId();
  const set = <K extends keyof NetworkSettings>(key: K, value: NetworkSettings[K]) => onChange({ ...network, [key]: value });
  const password = useRef<HTMLInputElement>(null);
  const [message, setMessage] = useState<string | null>(null);
  const urlProblem = network.proxyMode === "url" && network.proxyUrl !== "" ? proxyUrlProblem(network.proxyUrl) : null;

  const run = async (action: () => Promise<void>, done: string) => {
    setMessage(null);
    try {
      await action();
      setMessage(done);
    } catch (e) {
      setMessage(errorText(e));
    }
  };

  return (
    <div className="space-y-5">
      <div>
        <h3 className="mb-1 text-base font-semibold text-zinc-100">Avanzate</h3>
        <p className="text-xs text-zinc-400">Rete per le esecuzioni, i modelli e gli aggiornamenti.</p>
      </div>

      <fieldset>
        <legend className={labelClass}>Proxy</legend>
        <div className="space-y-1">
          {PROXY_MODES.map((mode) => (
            <label key={mode.id} className="flex items-center gap-2 text-xs text-zinc-300">
              <input type="radio" name={`${id}-proxy`} checked={network.proxyMode === mode.id} onChange={() => set("proxyMode", mode.id)} className="accent-emerald-500" />
              {mode.label}
            </label>
          ))}
        </div>
        {network.proxyMode === "url" && (
          <div className="mt-2 space-y-2 pl-5">
            <input
              aria-label="Indirizzo del proxy"
              placeholder="http://utente@proxy.azienda.it:3128"
              value={network.proxyUrl}
              onChange={(e) => set("proxyUrl", e.target.value.trim())}
              className={fieldClass + " w-full font-mono"}
              spellCheck={false}
            />
            {urlProblem && (
              <p role="alert" className="text-[11px] text-red-400">
                {urlProblem}
              </p>
            )}
            <div className="flex items-center gap-2">
              <input ref={password} type="password" aria-label="Password del proxy" placeholder="Password (facoltativa)" autoComplete="off" className={fieldClass + " flex-1"} />
              <button
                type="button"
                className={buttonClass}
                onClick={() =>
                  void run(async () => {
                    const value = password.current?.value ?? "";
                    if (value === "") throw "Scrivi la password da salvare.";
                    await saveProxyPassword(value);
                    if (password.current) password.current.value = "";
                  }, "Password del proxy salvata nel portachiavi.")
                }
              >
                Salva
              </button>
              <button type="button" className={buttonClass} onClick={() => void run(deleteProxyPassword, "Password del proxy rimossa.")}>
                Rimuovi
              </button>
            </div>
          </div>
        )}
      </fieldset>

      <div className="grid grid-cols-2 gap-4">
        <div>
          <label htmlFor={`${id}-connect`} className={labelClass}>
            Timeout di connessione (s)
          </label>
          <input
            id={`${id}-connect`}
            type="number"
            min={1}
            max={300}
            value={network.connectTimeoutSeconds}
            onChange={(e) => {
              const n = Number(e.target.value);
              if (Number.isInteger(n) && n >= 1 && n <= 300) set("connectTimeoutSeconds", n);
            }}
            className={fieldClass + " w-24"}
          />
        </div>
        <div>
          <label htmlFor={`${id}-idle`} className={labelClass}>
            Timeout di inattività (s)
          </label>
          <input
            id={`${id}-idle`}
            type="number"
            min={0}
            max={3600}
            value={network.idleTimeoutSeconds}
            onChange={(e) => {
              const n = Number(e.target.value);
              if (Number.isInteger(n) && n >= 0 && n <= 3600) set("idleTimeoutSeconds", n);
            }}
            className={fieldClass + " w-24"}
          />
          <p className={hintClass}>Senza dati per questo tempo il trasferimento si interrompe; 0 = mai.</p>
        </div>
      </div>

      <div>
        <label className="flex items-center gap-2 text-xs font-medium text-zinc-300">
          <input type="checkbox" checked={network.debugLog} onChange={(e) => set("debugLog", e.target.checked)} className="accent-emerald-500" />
          Log di debug delle richieste
        </label>
        <p className={hintClass}>Metodo, indirizzo, stato, tempi ed eventi di ogni richiesta; mai chiavi né intestazioni di autorizzazione. Al massimo 2 MB.</p>
        <button type="button" className={buttonClass + " mt-2"} onClick={() => void run(openLogFolder, "")}>
          <FolderOpen size={13} />
          Apri cartella dei log
        </button>
      </div>
      {message && (
        <p role="status" className="text-[11px] text-zinc-400">
          {message}
        </p>
      )}
    </div>
  );
}

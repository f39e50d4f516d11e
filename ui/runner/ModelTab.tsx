import { RefreshCw } from "lucide-react";
import { useId } from "react";
import type { AccountModelsState } from "./useAccountModels";
import { modelChoices } from "./accountModels";
import { providerCatalogue } from "./catalogue";
import { modelOptionText } from "./models";
import { CACHE_MARKER, THINKING_LEVELS, isThinkingLevel } from "./requestShape";
import type { RunnerSettings } from "./types";
import { UserProviderOptions } from "./UserProviderOptions";
import type { ProviderConfig } from "./providers";

export interface ModelTabProps {
  settings: RunnerSettings;
  onChange(settings: RunnerSettings): void;
  account?: Pick<AccountModelsState, "models" | "loading" | "error" | "refresh">;
  /** The user's providers, whose models are offered after the built-in ones. */
  providers?: readonly ProviderConfig[];
}

const labelClass = "mb-1.5 block text-xs font-medium text-zinc-300";
const hintClass = "mt-1 text-[11px] text-zinc-400";

export function ModelTab({ settings, onChange, account, providers = [] }: ModelTabProps) {
  const id = useId();
  const set = <K extends keyof RunnerSettings>(key: K, value: RunnerSettings[K]) => onChange({ ...settings, [key]: value });

  return (
    <div className="space-y-5">
      <div>
        <h3 className="mb-1 text-base font-semibold text-zinc-100">Modello</h3>
        <p className="text-xs text-zinc-400">Modello e parametri di default usati dal Runner. Salvati localmente.</p>
      </div>

      <div>
        <label htmlFor={`${id}-model`} className={labelClass}>
          Provider e modello
        </label>
        <div className="flex items-center gap-2">
          <select
            id={`${id}-model`}
            value={settings.model}
            onChange={(e) => set("model", e.target.value)}
            className="min-w-0 flex-1 rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-sm text-zinc-100 focus:border-emerald-600 focus:outline-none"
          >
            {account?.models ? (
              <optgroup label={providerCatalogue[0].name}>
                {modelChoices(account.models, settings.model).map((choice) => (
                  <option key={choice.id} value={choice.id}>
                    {choice.text}
                  </option>
                ))}
              </optgroup>
            ) : (
              providerCatalogue.map((provider) => (
                <optgroup key={provider.id} label={provider.name}>
                  {provider.models.map((model) => (
                    <option key={model.id} value={model.id}>
                      {modelOptionText(model)}
                    </option>
                  ))}
                </optgroup>
              ))
            )}
            <UserProviderOptions providers={providers} />
          </select>
          {account && (
            <button
              type="button"
              title="Aggiorna l'elenco dei modelli dell'account"
              aria-label="Aggiorna l'elenco dei modelli"
              disabled={account.loading}
              onClick={account.refresh}
              className="rounded p-1.5 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100 disabled:opacity-40"
            >
              <RefreshCw size={14} className={account.loading ? "animate-spin" : undefined} />
            </button>
          )}
        </div>
        {account?.error && (
          <p role="status" className="mt-1 text-[11px] text-amber-300/80">
            {account.error}
          </p>
        )}
      </div>

      <div>
        <div className="flex items-center justify-between">
          <label htmlFor={`${id}-max`} className={labelClass}>
            max_tokens
          </label>
          <span className="text-right font-mono text-xs text-zinc-200">{settings.maxTokens}</span>
        </div>
        <input
          id={`${id}-max`}
          type="range"
          min={256}
          max={8192}
          step={256}
          value={settings.maxTokens}
          onChange={(e) => set("maxTokens", Number(e.target.value))}
          className="w-full accent-emerald-500"
        />
        <p className={hintClass}>Limite massimo di token nella risposta.</p>
      </div>

      <div>
        <div className="flex items-center justify-between">
          <label htmlFor={`${id}-temp`} className={labelClass}>
            temperature
          </label>
          <span className="text-right font-mono text-xs text-zinc-200">{settings.temperature.toFixed(2)}</span>
        </div>
        <input
          id={`${id}-temp`}
          type="range"
          min={0}
          max={1}
          step={0.05}
          value={settings.temperature}
          onChange={(e) => set("temperature", Number(e.target.value))}
          className="w-full accent-emerald-500"
        />
        <p className={hintClass}>0 = deterministico, 1 = massima varietà.</p>
      </div>

      <div>
        <label htmlFor={`${id}-system`} className={labelClass}>
          System prompt (opzionale)
        </label>
        <textarea
          id={`${id}-system`}
          rows={4}
          value={settings.systemPrompt}
          onChange={(e) => set("systemPrompt", e.target.value)}
          placeholder="Es. Rispondi sempre in italiano, sii conciso..."
          className="w-full resize-y rounded-md border border-zinc-800 bg-zinc-950 px-3 py-2 font-mono text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none"
        />
        <p className={hintClass}>Applicato a ogni esecuzione. Lascia vuoto per ometterlo.</p>
      </div>

      <div>
        <label htmlFor={`${id}-thinking`} className={labelClass}>
          Ragionamento
        </label>
        <select
          id={`${id}-thinking`}
          value={settings.thinking ?? "off"}
          onChange={(e) => {
            if (isThinkingLevel(e.target.value)) set("thinking", e.target.value);
          }}
          className="w-full rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-sm text-zinc-100 focus:border-emerald-600 focus:outline-none"
        >
          {THINKING_LEVELS.map((level) => (
            <option key={level.id} value={level.id}>
              {level.label}
            </option>
          ))}
        </select>
        <p className={hintClass}>
          Il modello ragiona prima di rispondere; il ragionamento si conta nei token in uscita e richiede temperature 1. Una nota può
          sceglierlo con <code className="font-mono">thinking:</code> nel front matter.
        </p>
      </div>

      <div>
        <label className="flex items-center gap-2 text-xs font-medium text-zinc-300">
          <input
            type="checkbox"
            checked={settings.promptCache === true}
            onChange={(e) => set("promptCache", e.target.checked)}
            className="accent-emerald-500"
          />
          Cache dei prompt
        </label>
        <p className={hintClass}>
          Il system prompt e la parte stabile della nota (tutta, o fino a una riga <code className="font-mono">{CACHE_MARKER}</code>) restano
          in cache presso il provider: rieseguire costa molto meno.
        </p>
      </div>
    </div>
  );
}

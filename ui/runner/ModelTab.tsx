import { useId } from "react";
import { providerCatalogue } from "./catalogue";
import { modelOptionText } from "./models";
import type { RunnerSettings } from "./types";

export interface ModelTabProps {
  settings: RunnerSettings;
  onChange(settings: RunnerSettings): void;
}

const labelClass = "mb-1.5 block text-xs font-medium text-zinc-300";
const hintClass = "mt-1 text-[11px] text-zinc-500";

export function ModelTab({ settings, onChange }: ModelTabProps) {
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
        <select
          id={`${id}-model`}
          value={settings.model}
          onChange={(e) => set("model", e.target.value)}
          className="w-full rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-sm text-zinc-100 focus:border-emerald-600 focus:outline-none"
        >
          {providerCatalogue.map((provider) => (
            <optgroup key={provider.id} label={provider.name}>
              {provider.models.map((model) => (
                <option key={model.id} value={model.id}>
                  {modelOptionText(model)}
                </option>
              ))}
            </optgroup>
          ))}
        </select>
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
          className="w-full resize-y rounded-md border border-zinc-800 bg-zinc-950 px-3 py-2 font-mono text-xs text-zinc-100 placeholder:text-zinc-600 focus:border-emerald-600 focus:outline-none"
        />
        <p className={hintClass}>Applicato a ogni esecuzione. Lascia vuoto per ometterlo.</p>
      </div>
    </div>
  );
}

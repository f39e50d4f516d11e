import { List, Plus, Trash2 } from "lucide-react";
import { useId, useState } from "react";
import { errorText } from "../bridge/errorText";
import type { RunnerClient } from "./client";
import { ProviderKeyPanel } from "./ProviderKeyPanel";
import { isLocalUrl, PROVIDER_PRESETS, providerProblem, type ProviderConfig, type Protocol } from "./providers";

export interface ProvidersTabProps {
  providers: readonly ProviderConfig[];
  onChange(providers: ProviderConfig[]): void;
  client: Pick<RunnerClient, "listModels">;
}

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40";
const fieldClass =
  "w-full rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none";

const blank: ProviderConfig = { id: "", name: "", protocol: "openai-compatible", baseUrl: "https://", keyRequired: true, models: [] };

/** The user's providers: OpenAI-compatible servers, local ones included, beside the built-in Anthropic. */
export function ProvidersTab({ providers, onChange, client }: ProvidersTabProps) {
  const [draft, setDraft] = useState<ProviderConfig | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  const startFrom = (preset: Omit<ProviderConfig, "models"> | null) => {
    let id = preset?.id ?? "";
    for (let n = 2; id !== "" && providers.some((p) => p.id === id); n++) id = `${preset!.id}-${n}`;
    setDraft(preset ? { ...preset, id, models: [] } : { ...blank });
    setProblem(null);
  };
  const save = () => {
    if (!draft) return;
    const p = { ...draft, id: draft.id.trim(), name: draft.name.trim(), baseUrl: draft.baseUrl.trim().replace(/\/+$/, "") };
    const why = providerProblem(p, providers);
    if (why) return setProblem(why);
    onChange([...providers, p]);
    setDraft(null);
  };
  const update = (id: string, next: ProviderConfig) => onChange(providers.map((p) => (p.id === id ? next : p)));

  return (
    <div className="space-y-4">
      <div>
        <h3 className="mb-1 text-base font-semibold text-zinc-100">Provider</h3>
        <p className="text-xs leading-relaxed text-zinc-400">
          Oltre ad Anthropic, qualsiasi server compatibile con OpenAI (Chat Completions): OpenAI stesso o un server locale come Ollama,
          llama.cpp, LM Studio o vLLM. I modelli dei server locali costano $0.
        </p>
      </div>
      {providers.map((p) => (
        <ProviderCard key={p.id} provider={p} client={client} onChange={(next) => update(p.id, next)} onRemove={() => onChange(providers.filter((x) => x.id !== p.id))} />
      ))}
      {draft ? (
        <ProviderForm draft={draft} problem={problem} onDraft={setDraft} onSave={save} onCancel={() => setDraft(null)} />
      ) : (
        <div className="flex flex-wrap gap-2">
          {PROVIDER_PRESETS.map((preset) => (
            <button key={preset.id} type="button" className={buttonClass} onClick={() => startFrom(preset)}>
              <Plus size={13} />
              {preset.name}
            </button>
          ))}
          <button type="button" className={buttonClass} onClick={() => startFrom(null)}>
            <Plus size={13} />
            Personalizzato
          </button>
        </div>
      )}
    </div>
  );
}

function ProviderForm(props: {
  draft: ProviderConfig;
  problem: string | null;
  onDraft(d: ProviderConfig): void;
  onSave(): void;
  onCancel(): void;
}) {
  const { draft, onDraft } = props;
  const id = useId();
  const field = (key: "id" | "name" | "baseUrl", label: string) => (
    <div>
      <label htmlFor={`${id}-${key}`} className="mb-1 block text-[11px] font-medium text-zinc-400">
        {label}
      </label>
      <input id={`${id}-${key}`} value={draft[key]} onChange={(e) => onDraft({ ...draft, [key]: e.target.value })} className={fieldClass} spellCheck={false} />
    </div>
  );
  return (
    <section aria-label="Nuovo provider" className="space-y-2 rounded-lg border border-emerald-900/60 bg-zinc-900/50 p-4">
      <div className="grid grid-cols-2 gap-2">
        {field("name", "Nome")}
        {field("id", "Identificativo")}
      </div>
      {field("baseUrl", "Indirizzo di base")}
      <div className="flex flex-wrap items-center gap-4">
        <label className="flex items-center gap-1.5 text-xs text-zinc-300">
          Protocollo
          <select
            value={draft.protocol}
            onChange={(e) => onDraft({ ...draft, protocol: e.target.value as Protocol })}
            className="rounded border border-zinc-800 bg-zinc-950 px-1.5 py-1 text-xs text-zinc-100"
          >
            <option value="openai-compatible">Compatibile OpenAI</option>
            <option value="anthropic">Anthropic Messages</option>
          </select>
        </label>
        <label className="flex items-center gap-1.5 text-xs text-zinc-300">
          <input type="checkbox" checked={draft.keyRequired} onChange={(e) => onDraft({ ...draft, keyRequired: e.target.checked })} className="accent-emerald-500" />
          Richiede una chiave
        </label>
      </div>
      {props.problem && (
        <p role="alert" className="text-xs text-red-400">
          {props.problem}
        </p>
      )}
      <div className="flex gap-2">
        <button type="button" className={buttonClass + " border-emerald-800 text-emerald-200"} onClick={props.onSave}>
          Aggiungi provider
        </button>
        <button type="button" className={buttonClass} onClick={props.onCancel}>
          Annulla
        </button>
      </div>
    </section>
  );
}

function ProviderCard({ provider, client, onChange, onRemove }: { provider: ProviderConfig; client: Pick<RunnerClient, "listModels">; onChange(p: ProviderConfig): void; onRemove(): void }) {
  const [typed, setTyped] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const local = isLocalUrl(provider.baseUrl);
  const list = async () => {
    setBusy(true);
    setStatus(null);
    try {
      const models = await client.listModels(provider.id);
      onChange({ ...provider, models });
      setStatus(models.length === 0 ? "Il server non elenca alcun modello: scrivine uno qui sotto." : `${models.length} modelli elencati.`);
    } catch (e) {
      setStatus(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const addTyped = () => {
    const ids = typed.split(",").map((s) => s.trim()).filter((s) => s !== "" && !provider.models.some((m) => m.id === s));
    if (ids.length === 0) return;
    onChange({ ...provider, models: [...provider.models, ...ids.map((m) => ({ id: m, name: m }))] });
    setTyped("");
  };
  return (
    <section aria-label={`Provider ${provider.name}`} data-user-provider={provider.id} className="space-y-2 rounded-lg border border-zinc-800 bg-zinc-900/50 p-4">
      <div className="flex items-start gap-2">
        <div className="min-w-0 flex-1">
          <h4 className="text-sm font-medium text-zinc-200">{provider.name}</h4>
          <p className="truncate font-mono text-[11px] text-zinc-400" title={provider.baseUrl}>
            {provider.protocol === "openai-compatible" ? "OpenAI" : "Anthropic"} · {provider.baseUrl}
            {local && " · locale, $0"}
          </p>
        </div>
        <button type="button" className={buttonClass} aria-label={`Rimuovi il provider ${provider.name}`} onClick={onRemove}>
          <Trash2 size={13} />
        </button>
      </div>
      {provider.keyRequired && <ProviderKeyPanel providerId={provider.id} providerName={`Chiave di ${provider.name}`} baseUrl={provider.baseUrl} />}
      <div>
        <div className="mb-1 flex items-center gap-2">
          <span className="text-[11px] font-medium text-zinc-400">Modelli</span>
          <button type="button" className={buttonClass} disabled={busy} onClick={() => void list()}>
            <List size={13} />
            {busy ? "Elenco…" : "Elenca modelli"}
          </button>
        </div>
        {provider.models.length > 0 && (
          <ul className="mb-1 flex flex-wrap gap-1" aria-label={`Modelli di ${provider.name}`}>
            {provider.models.map((m) => (
              <li key={m.id} className="rounded bg-zinc-800 px-1.5 py-0.5 font-mono text-[11px] text-zinc-300">
                {m.name}
              </li>
            ))}
          </ul>
        )}
        {status && (
          <p role="status" className="mb-1 text-[11px] text-zinc-400">
            {status}
          </p>
        )}
        <div className="flex gap-2">
          <input
            aria-label={`Aggiungi modelli a ${provider.name}`}
            placeholder="id del modello, separati da virgole"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addTyped();
              }
            }}
            className={fieldClass}
          />
          <button type="button" className={buttonClass} onClick={addTyped}>
            Aggiungi
          </button>
        </div>
      </div>
    </section>
  );
}

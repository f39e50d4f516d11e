import { Eye, EyeOff } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { deleteApiKey, hasApiKey, saveApiKey } from "./client";
import { errorText } from "../bridge/errorText";

export interface ProviderKeyPanelProps {
  providerId: string;
  providerName: string;
  /** A user provider's address: its key is saved for it and sent only there. */
  baseUrl?: string;
}

/** The opening of each provider's published key format. */
const keyPlaceholders: Record<string, string> = { anthropic: "sk-ant-..." };

type KeyStatus = "pending" | boolean;
type Busy = "idle" | "saving" | "deleting";

const buttonClass =
  "rounded-md px-3 py-1.5 text-xs font-medium disabled:cursor-not-allowed disabled:opacity-40";

export function ProviderKeyPanel({ providerId, providerName, baseUrl }: ProviderKeyPanelProps) {
  const [status, setStatus] = useState<KeyStatus>("pending");
  // The key lives only in the field's live value, never in React state or
  // a `value` attribute: an attribute is what a style rule can match.
  const field = useRef<HTMLInputElement>(null);
  const [input, setInput] = useState<"empty" | "blank" | "filled">("empty");
  const [reveal, setReveal] = useState(false);
  const [busy, setBusy] = useState<Busy>("idle");
  const [error, setError] = useState<string | null>(null);
  // Only the newest check may set the status; an older one can answer later.
  const latestCheck = useRef(0);

  const refresh = useCallback(async () => {
    const check = ++latestCheck.current;
    try {
      const stored = await hasApiKey(providerId);
      if (check === latestCheck.current) setStatus(stored === true);
    } catch (e) {
      if (check === latestCheck.current) setError(errorText(e));
    }
  }, [providerId]);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  const save = async () => {
    setError(null);
    const key = (field.current?.value ?? "").trim();
    if (key === "") {
      setError("Inserisci una chiave valida.");
      return;
    }
    setBusy("saving");
    try {
      await (baseUrl === undefined ? saveApiKey(providerId, key) : saveApiKey(providerId, key, baseUrl));
      if (field.current) field.current.value = "";
      setInput("empty");
      setReveal(false);
      void refresh();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy("idle");
    }
  };

  const remove = async () => {
    setError(null);
    setBusy("deleting");
    try {
      await deleteApiKey(providerId);
      void refresh();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy("idle");
    }
  };

  const canSave = busy === "idle" && input === "filled";
  const canRemove = busy === "idle" && status === true;

  return (
    <section className="rounded-lg border border-zinc-800 bg-zinc-900/50 p-4" data-provider={providerId}>
      <div className="mb-3 flex items-center justify-between">
        <h4 className="text-sm font-medium text-zinc-200">{providerName}</h4>
        {status === "pending" && <span className="text-xs text-zinc-400" data-testid="key-status">…</span>}
        {status === true && <span className="text-xs text-emerald-400" data-testid="key-status">✓ Configurata</span>}
        {status === false && <span className="text-xs text-amber-400" data-testid="key-status">⊘ Mancante</span>}
      </div>
      <div className="flex items-center gap-2">
        <div className="relative flex-1">
          <input
            type={reveal ? "text" : "password"}
            ref={field}
            defaultValue=""
            onChange={(e) => {
              const typed = e.target.value;
              setInput(typed === "" ? "empty" : typed.trim() === "" ? "blank" : "filled");
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" && canSave) {
                e.preventDefault();
                void save();
              }
            }}
            placeholder={keyPlaceholders[providerId] ?? "Chiave API"}
            aria-label={`Chiave API ${providerName}`}
            autoComplete="off"
            spellCheck={false}
            autoCapitalize="off"
            autoCorrect="off"
            className="w-full rounded-md border border-zinc-800 bg-zinc-950 py-1.5 pl-3 pr-9 font-mono text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none"
          />
          <button
            type="button"
            title={reveal ? "Nascondi" : "Mostra"}
            onClick={() => setReveal((r) => !r)}
            className="absolute right-1.5 top-1/2 -translate-y-1/2 rounded p-1 text-zinc-400 hover:text-zinc-200"
          >
            {reveal ? <EyeOff size={14} /> : <Eye size={14} />}
          </button>
        </div>
        <button
          type="button"
          disabled={!canSave}
          onClick={save}
          className={`${buttonClass} bg-emerald-700 text-white hover:bg-emerald-800 disabled:hover:bg-emerald-700`}
        >
          {busy === "saving" ? "Salvo…" : "Salva"}
        </button>
        <button
          type="button"
          disabled={!canRemove}
          onClick={remove}
          className={`${buttonClass} border border-zinc-700 text-zinc-300 hover:bg-zinc-800 disabled:hover:bg-transparent`}
        >
          {busy === "deleting" ? "Rimuovo…" : "Rimuovi"}
        </button>
      </div>
      {error !== null ? (
        <p className="mt-2 whitespace-pre-wrap break-words font-mono text-xs text-red-400" role="alert">
          {error}
        </p>
      ) : (
        status === true &&
        input === "empty" && (
          <p className="mt-2 text-xs text-zinc-400">Per cambiare la chiave esistente, incolla quella nuova e premi Salva.</p>
        )
      )}
    </section>
  );
}

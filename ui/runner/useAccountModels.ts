import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errorText";
import { isStale, readAccountModels, type AccountModels } from "./accountModels";
import type { RunnerClient } from "./client";
import { PROVIDER } from "./runController";

export interface AccountModelsStorage {
  read(): unknown;
  write(value: AccountModels): void;
}

export interface AccountModelsState {
  models: AccountModels | null;
  /** Asking the provider right now. */
  loading: boolean;
  /** Why the last request failed; the catalogue's list is used meanwhile. */
  error: string | null;
  refresh(): void;
}

/**
 * The account's models, asked of the provider when `active` (the settings
 * are open) and the kept list is over a day old, or on refresh. Without a
 * key or a network the catalogue stands in, as before.
 */
export function useAccountModels(
  client: Pick<RunnerClient, "listModels" | "hasApiKey">,
  storage: AccountModelsStorage,
  active: boolean,
  now: () => number = Date.now,
): AccountModelsState {
  const [models, setModels] = useState<AccountModels | null>(() => readAccountModels(storage.read()));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const inFlight = useRef(false);
  const latest = useRef({ client, storage, now });
  latest.current = { client, storage, now };

  const fetchModels = useCallback(async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setLoading(true);
    try {
      const { client, storage, now } = latest.current;
      if (!(await client.hasApiKey(PROVIDER))) return;
      const list = await client.listModels(PROVIDER);
      if (list.length === 0) throw "l'account non elenca alcun modello";
      const next = { fetchedAt: now(), models: list };
      storage.write(next);
      setModels(next);
      setError(null);
    } catch (e) {
      setError("Elenco dei modelli non aggiornato: " + errorText(e));
    } finally {
      inFlight.current = false;
      setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (active && isStale(models, latest.current.now())) void fetchModels();
    // Only opening the settings asks again; a list fetched meanwhile is fresh.
  }, [active]); // eslint-disable-line react-hooks/exhaustive-deps

  const refresh = useCallback(() => void fetchModels(), [fetchModels]);
  return { models, loading, error, refresh };
}

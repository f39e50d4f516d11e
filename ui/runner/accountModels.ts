// The models the account can use, as the provider lists them, kept for a
// day. The catalogue's prices apply to the ids it knows; the others run
// with their cost shown as not known.

import { providerCatalogue } from "./catalogue";
import { findModel, modelOptionText, UNKNOWN_PRICE_TEXT } from "./models";

export const ACCOUNT_MODELS_TTL_MS = 24 * 60 * 60 * 1000;

export interface AccountModels {
  fetchedAt: number;
  models: { id: string; name: string }[];
}

export interface ModelChoice {
  id: string;
  /** The option's text: name and prices, or that the price is not known. */
  text: string;
  known: boolean;
}

export function isStale(stored: AccountModels | null, now: number): boolean {
  return stored === null || !(now - stored.fetchedAt < ACCOUNT_MODELS_TTL_MS) || now < stored.fetchedAt;
}

/** A stored value that can be used as the account's list, or null. */
export function readAccountModels(raw: unknown): AccountModels | null {
  if (typeof raw !== "object" || raw === null) return null;
  const { fetchedAt, models } = raw as Partial<AccountModels>;
  if (typeof fetchedAt !== "number" || !Array.isArray(models)) return null;
  const clean = models.filter((m) => typeof m?.id === "string" && m.id !== "" && typeof m.name === "string");
  return clean.length > 0 ? { fetchedAt, models: clean } : null;
}

/**
 * The model choice: the account's models when they are known (the
 * catalogue's first, in its order), else the catalogue. The current model
 * stays offered even when neither lists it.
 */
export function modelChoices(account: AccountModels | null, current: string): ModelChoice[] {
  const catalogue = providerCatalogue.flatMap((p) => p.models);
  const choices: ModelChoice[] = [];
  if (account) {
    const ids = new Set(account.models.map((m) => m.id));
    for (const m of catalogue) if (ids.has(m.id)) choices.push({ id: m.id, text: modelOptionText(m), known: true });
    for (const m of account.models)
      if (!findModel(m.id)) choices.push({ id: m.id, text: `${m.name} — ${UNKNOWN_PRICE_TEXT}`, known: false });
  } else {
    for (const m of catalogue) choices.push({ id: m.id, text: modelOptionText(m), known: true });
  }
  if (!choices.some((c) => c.id === current)) {
    const known = findModel(current);
    choices.push({ id: current, text: known ? modelOptionText(known) : `${current} — ${UNKNOWN_PRICE_TEXT}`, known: known !== undefined });
  }
  return choices;
}

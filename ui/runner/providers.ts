// Providers as data: the built-in Anthropic one and those the user adds,
// each with its protocol, base URL, whether it needs a key, and its models.
// A model of a user's provider is referred to as "<provider>::<model>";
// a bare id is an Anthropic model, as it always was.

import { providerCatalogue } from "./catalogue";

export type Protocol = "anthropic" | "openai-compatible";

export interface ProviderModel {
  id: string;
  name: string;
}

export interface ProviderConfig {
  id: string;
  name: string;
  protocol: Protocol;
  baseUrl: string;
  keyRequired: boolean;
  models: ProviderModel[];
}

/** What the host needs to reach a provider. */
export interface Endpoint {
  protocol: Protocol;
  baseUrl: string;
  keyRequired: boolean;
}

export const ANTHROPIC_ID = "anthropic";
const REF_SEPARATOR = "::";

export const PROVIDER_PRESETS: readonly Omit<ProviderConfig, "models">[] = [
  { id: "openai", name: "OpenAI", protocol: "openai-compatible", baseUrl: "https://api.openai.com/v1", keyRequired: true },
  { id: "locale", name: "Server locale", protocol: "openai-compatible", baseUrl: "http://127.0.0.1:11434/v1", keyRequired: false },
];

export function modelRef(providerId: string, modelId: string): string {
  return providerId === ANTHROPIC_ID ? modelId : providerId + REF_SEPARATOR + modelId;
}

/** The provider and the model a reference names. */
export function splitModelRef(ref: string): { provider: string; model: string } {
  const at = ref.indexOf(REF_SEPARATOR);
  if (at <= 0) return { provider: ANTHROPIC_ID, model: ref };
  return { provider: ref.slice(0, at), model: ref.slice(at + REF_SEPARATOR.length) };
}

/** A server on this machine or the local network: its runs cost nothing. */
export function isLocalUrl(url: string): boolean {
  let host: string;
  try {
    host = new URL(url).hostname.replace(/^\[|\]$/g, "");
  } catch {
    return false;
  }
  if (host === "localhost" || host.endsWith(".local") || host === "::1") return true;
  const v4 = /^(\d+)\.(\d+)\.(\d+)\.(\d+)$/.exec(host);
  if (!v4) return /^f[cd][0-9a-f]{2}:/i.test(host) || /^fe80:/i.test(host);
  const [a, b] = [Number(v4[1]), Number(v4[2])];
  return a === 127 || a === 10 || (a === 172 && b >= 16 && b <= 31) || (a === 192 && b === 168);
}

/** Why a provider cannot be saved as it stands, or null. */
export function providerProblem(p: ProviderConfig, others: readonly ProviderConfig[]): string | null {
  if (!/^[a-z0-9][a-z0-9-]{0,31}$/.test(p.id)) return "L'identificativo usa lettere minuscole, cifre e trattini (al massimo 32).";
  if (p.id === ANTHROPIC_ID || others.some((o) => o.id === p.id)) return `Esiste già un provider «${p.id}».`;
  if (p.name.trim() === "") return "Il nome non può essere vuoto.";
  let url: URL;
  try {
    url = new URL(p.baseUrl);
  } catch {
    return "L'indirizzo non è un URL valido.";
  }
  if (url.protocol !== "https:" && url.protocol !== "http:") return "L'indirizzo deve iniziare con http:// o https://.";
  // A key must not travel in the clear beyond this machine's network.
  if (url.protocol === "http:" && p.keyRequired && !isLocalUrl(p.baseUrl)) return "Una chiave si invia solo su https, salvo a un server locale.";
  if (url.username !== "" || url.password !== "") return "L'indirizzo non può contenere credenziali.";
  return null;
}

/** The user's providers as stored; anything unusable is left out. */
export function readUserProviders(raw: unknown): ProviderConfig[] {
  if (!Array.isArray(raw)) return [];
  const out: ProviderConfig[] = [];
  for (const item of raw) {
    if (typeof item !== "object" || item === null) continue;
    const p = item as Partial<ProviderConfig>;
    if (typeof p.id !== "string" || typeof p.name !== "string" || typeof p.baseUrl !== "string") continue;
    if (p.protocol !== "anthropic" && p.protocol !== "openai-compatible") continue;
    const models = Array.isArray(p.models)
      ? p.models.filter((m): m is ProviderModel => typeof m?.id === "string" && m.id !== "" && typeof m.name === "string")
      : [];
    const config: ProviderConfig = { id: p.id, name: p.name, protocol: p.protocol, baseUrl: p.baseUrl, keyRequired: p.keyRequired !== false, models };
    if (providerProblem(config, out) === null) out.push(config);
  }
  return out;
}

/** The providers a run can reach, looked up by id. */
export class ProviderDirectory {
  constructor(readonly user: readonly ProviderConfig[] = []) {}

  find(id: string): ProviderConfig | undefined {
    return this.user.find((p) => p.id === id);
  }

  /** What to send the host for a provider; undefined for the built-in one, which the host knows. */
  endpoint(providerId: string): Endpoint | undefined {
    if (providerId === ANTHROPIC_ID) return undefined;
    const p = this.find(providerId);
    return p && { protocol: p.protocol, baseUrl: p.baseUrl, keyRequired: p.keyRequired };
  }

  /** A model of a local provider: it costs nothing. */
  isLocal(ref: string): boolean {
    const { provider } = splitModelRef(ref);
    const p = provider === ANTHROPIC_ID ? undefined : this.find(provider);
    return p !== undefined && isLocalUrl(p.baseUrl);
  }

  displayName(ref: string): string | null {
    const { provider, model } = splitModelRef(ref);
    if (provider === ANTHROPIC_ID) return null;
    const p = this.find(provider);
    const m = p?.models.find((x) => x.id === model);
    return `${m?.name ?? model} · ${p?.name ?? provider}`;
  }
}

export const anthropicName = providerCatalogue[0].name;

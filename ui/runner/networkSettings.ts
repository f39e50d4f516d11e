// The network settings of the Avanzate tab, as the page keeps them and as
// the host takes them for every transfer.

export type ProxyMode = "system" | "none" | "url";

export interface NetworkSettings {
  proxyMode: ProxyMode;
  proxyUrl: string;
  /** Seconds to reach a server. */
  connectTimeoutSeconds: number;
  /** Seconds without a byte that end a transfer; 0 waits for ever. */
  idleTimeoutSeconds: number;
  debugLog: boolean;
}

export const DEFAULT_NETWORK: NetworkSettings = {
  proxyMode: "system",
  proxyUrl: "",
  connectTimeoutSeconds: 15,
  idleTimeoutSeconds: 120,
  debugLog: false,
};

const clampSeconds = (n: unknown, min: number, max: number, fallback: number) =>
  typeof n === "number" && Number.isFinite(n) ? Math.min(max, Math.max(min, Math.round(n))) : fallback;

/** Stored settings made usable: unknown modes and out-of-range numbers fall back to the defaults. */
export function readNetworkSettings(raw: unknown): NetworkSettings {
  const r = (typeof raw === "object" && raw !== null ? raw : {}) as Partial<NetworkSettings>;
  return {
    proxyMode: r.proxyMode === "none" || r.proxyMode === "url" ? r.proxyMode : "system",
    proxyUrl: typeof r.proxyUrl === "string" ? r.proxyUrl : "",
    connectTimeoutSeconds: clampSeconds(r.connectTimeoutSeconds, 1, 300, DEFAULT_NETWORK.connectTimeoutSeconds),
    idleTimeoutSeconds: clampSeconds(r.idleTimeoutSeconds, 0, 3600, DEFAULT_NETWORK.idleTimeoutSeconds),
    debugLog: r.debugLog === true,
  };
}

/** Why the proxy address cannot be used, or null. */
export function proxyUrlProblem(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return "Indirizzo del proxy non valido (es. http://proxy.azienda.it:3128).";
  }
  if (!["http:", "https:", "socks5:", "socks5h:"].includes(parsed.protocol)) return "Il proxy deve essere http, https o socks5.";
  if (parsed.password !== "") return "Non scrivere la password nell'indirizzo: salvala nel campo qui sotto, va nel portachiavi.";
  return null;
}

/** The arguments of set_network_settings. */
export function hostNetworkArgs(s: NetworkSettings): Record<string, unknown> {
  const url = s.proxyMode === "url" && proxyUrlProblem(s.proxyUrl) === null;
  return {
    proxy: url ? { mode: "url", url: s.proxyUrl } : { mode: s.proxyMode === "url" ? "system" : s.proxyMode },
    connectTimeoutSeconds: s.connectTimeoutSeconds,
    idleTimeoutSeconds: s.idleTimeoutSeconds,
    debugLog: s.debugLog,
  };
}

// Everything the interface keeps across restarts: nine local-storage keys,
// each holding JSON. API keys never go here.

export type ViewMode = "editor" | "split" | "preview";
export type RightPanel = "map" | "runner" | "none";

/** The parameters every prompt run reads. */
export interface RunnerSettings {
  model: string;
  maxTokens: number;
  temperature: number;
  systemPrompt: string;
}

export interface ExecutionStats {
  inputTokens: number;
  outputTokens: number;
  durationMs: number;
  stopReason: string | null;
}

/** One finished prompt run, as kept in the history. */
export interface ExecutionRecord {
  id: string;
  model: string;
  prompt: string;
  response: string;
  stats?: ExecutionStats;
  errorMessage?: string;
  startedAt: number;
}

export const HISTORY_LIMIT = 50;

export const persistentSettings = {
  vaultPath: { key: "fol:vault", initial: null as string | null },
  activePath: { key: "fol:active", initial: null as string | null },
  viewMode: { key: "fol:view", initial: "split" as ViewMode },
  rightPanel: { key: "fol:rightPanel", initial: "map" as RightPanel },
  model: { key: "fol:model", initial: "claude-sonnet-4-6" as string },
  maxTokens: { key: "fol:maxTokens", initial: 4096 as number },
  temperature: { key: "fol:temperature", initial: 1 as number },
  systemPrompt: { key: "fol:systemPrompt", initial: "" as string },
  history: { key: "fol:history", initial: [] as ExecutionRecord[] },
} as const;

/** Optional parameters of one execution; the host fills in its defaults for absent keys. */
export interface PromptOptions {
  system?: string;
  maxTokens?: number;
  temperature?: number;
}

export interface ExecutionStats {
  inputTokens: number;
  outputTokens: number;
  durationMs: number;
  stopReason: string | null;
}

export interface DeltaPayload {
  text: string;
}

export interface ErrorPayload {
  error: string;
}

/** One finished execution, as kept in the persisted history. */
export interface ExecutionRecord {
  id: string;
  model: string;
  prompt: string;
  response: string;
  stats?: ExecutionStats;
  errorMessage?: string;
  startedAt: number;
  /** The user stopped it: `response` is what had arrived by then. */
  stopped?: boolean;
  /** The note it ran from; absent in entries older than these fields. */
  notePath?: string | null;
  /** The settings it was sent with. */
  settings?: RecordedSettings;
  /** The variables' values that were filled into `prompt`. */
  variables?: Record<string, string>;
  /** The test-case run or comparison it was one run of. */
  group?: { id: string; kind: "cases" | "compare"; label: string };
  /** `prompt` holds only the opening of a longer prompt: it cannot be repeated. */
  promptCut?: boolean;
}

export interface RecordedSettings {
  maxTokens: number;
  temperature: number;
  system: string;
}

export type RunnerState =
  | { status: "idle" }
  | { status: "running"; executionId: string; model: string; response: string; startedAt: number }
  | { status: "done"; execution: ExecutionRecord }
  | { status: "error"; execution: ExecutionRecord };

/** The four run settings the settings dialog edits. */
export interface RunnerSettings {
  model: string;
  maxTokens: number;
  temperature: number;
  systemPrompt: string;
}

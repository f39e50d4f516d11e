/** Optional parameters of one execution; the host fills in its defaults for absent keys. */
export interface PromptOptions {
  system?: string;
  maxTokens?: number;
  temperature?: number;
  thinking?: { type: "adaptive"; effort: Exclude<ThinkingLevel, "off"> } | { type: "budget"; budgetTokens: number };
  cacheSystem?: boolean;
}

/** A message's content as the host takes it: text, or parts of which some are cached. */
export type MessageContent = string | { text: string; cache?: boolean }[];

export interface PromptMessage {
  role: "user" | "assistant";
  content: MessageContent;
}

export interface ExecutionStats {
  inputTokens: number;
  outputTokens: number;
  durationMs: number;
  stopReason: string | null;
  /** Prompt-cache tokens written and read, when the provider reported them. */
  cacheCreationInputTokens?: number;
  cacheReadInputTokens?: number;
  /** Why the model refused, when it said. */
  stopExplanation?: string;
}

/** One turn of a conversation as the provider takes it. */
export interface Turn {
  role: "user" | "assistant";
  content: string;
}

/** How much the model may reason before it answers. */
export type ThinkingLevel = "off" | "low" | "medium" | "high";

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
  /** A conversation: every turn, the last answer included. */
  turns?: Turn[];
  /** The model's reasoning before the answer. */
  thinking?: string;
}

export interface RecordedSettings {
  maxTokens: number;
  temperature: number;
  system: string;
}

export type RunnerState =
  | { status: "idle" }
  | {
      status: "running";
      executionId: string;
      model: string;
      response: string;
      startedAt: number;
      /** The conversation's earlier turns, when the run is a follow-up. */
      turns?: Turn[];
      thinking?: string;
    }
  | { status: "done"; execution: ExecutionRecord }
  | { status: "error"; execution: ExecutionRecord };

/** The run settings the settings dialog edits. */
export interface RunnerSettings {
  model: string;
  maxTokens: number;
  temperature: number;
  systemPrompt: string;
  /** Off when absent. */
  thinking?: ThinkingLevel;
  /** Marks the system prompt and the note's stable part for the provider's prompt cache. */
  promptCache?: boolean;
}

// The exact input tokens of what a run would send, asked of the provider
// once the note has been quiet for a second, never per key. A count that
// cannot be had falls back to the status bar's estimate and says why.

import { errorText } from "../bridge/errorText";
import { promptOptions, PROVIDER } from "./runController";
import type { RunnerClient } from "./client";
import type { PromptMessage, RunnerSettings } from "./types";

export const COUNT_QUIET_MS = 1000;
/** The provider takes requests up to 32 MB; a prompt near that is not counted. */
export const COUNT_MAX_PROMPT_BYTES = 30 * 1024 * 1024;

export interface CountRequest {
  prompt: string;
  settings: RunnerSettings;
  /** Sent instead of the prompt when set, as the run sends it. */
  messages?: PromptMessage[] | null;
}

export type TokenCount =
  | { kind: "none" }
  | { kind: "counting"; estimate: number }
  | { kind: "exact"; inputTokens: number; settings: RunnerSettings }
  | { kind: "estimate"; estimate: number; settings: RunnerSettings; reason: string };

/** The status bar's estimate: characters over 3.5. */
export function estimateTokens(text: string): number {
  return Math.round(text.length / 3.5);
}

export interface Timers {
  set(callback: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const windowTimers: Timers = {
  set: (callback, ms) => setTimeout(callback, ms),
  clear: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface TokenCounter {
  /** The request a run would send now, or null when there is none to count. */
  update(request: CountRequest | null): void;
  dispose(): void;
}

function requestKey(request: CountRequest): string {
  // max_tokens and temperature are not sent, but the costs shown depend on max_tokens.
  return JSON.stringify([request.settings, request.messages ?? request.prompt]);
}

/** An upper bound of the prompt's UTF-8 size without encoding it. */
function maxUtf8Bytes(text: string): number {
  return text.length * 3;
}

export function createTokenCounter(
  client: Pick<RunnerClient, "countTokens" | "hasApiKey"> & Partial<Pick<RunnerClient, "canRun">>,
  onChange: (count: TokenCount) => void,
  timers: Timers = windowTimers,
): TokenCounter {
  let timer: unknown = null;
  let shownKey: string | null = null;
  let generation = 0;
  let disposed = false;
  const known = new Map<string, number>();

  function clearTimer() {
    if (timer !== null) timers.clear(timer);
    timer = null;
  }

  async function count(request: CountRequest, key: string, mine: number) {
    const { settings, prompt } = request;
    if (maxUtf8Bytes(prompt) > COUNT_MAX_PROMPT_BYTES && new TextEncoder().encode(prompt).length > COUNT_MAX_PROMPT_BYTES) {
      onChange({ kind: "estimate", estimate: estimateTokens(prompt), settings, reason: "la nota è troppo grande per il conteggio esatto" });
      return;
    }
    try {
      // Without a key there is nothing to ask; the runner says how to add one when it runs.
      if (!(await (client.canRun ? client.canRun(settings.model) : client.hasApiKey(PROVIDER)))) {
        if (!disposed && mine === generation) onChange({ kind: "none" });
        shownKey = null;
        return;
      }
      if (disposed || mine !== generation) return;
      const inputTokens = await client.countTokens(PROVIDER, settings.model, request.messages ?? prompt, promptOptions(settings));
      if (disposed || mine !== generation) return;
      if (known.size > 20) known.clear();
      known.set(key, inputTokens);
      onChange({ kind: "exact", inputTokens, settings });
    } catch (e) {
      if (disposed || mine !== generation) return;
      onChange({ kind: "estimate", estimate: estimateTokens(prompt), settings, reason: "conteggio esatto non riuscito: " + errorText(e) });
    }
  }

  return {
    update(request) {
      if (disposed) return;
      if (request === null) {
        clearTimer();
        generation++;
        shownKey = null;
        onChange({ kind: "none" });
        return;
      }
      const key = requestKey(request);
      if (key === shownKey) return;
      shownKey = key;
      clearTimer();
      const mine = ++generation;
      const cached = known.get(key);
      if (cached !== undefined) {
        onChange({ kind: "exact", inputTokens: cached, settings: request.settings });
        return;
      }
      onChange({ kind: "counting", estimate: estimateTokens(request.prompt) });
      timer = timers.set(() => {
        timer = null;
        void count(request, key, mine);
      }, COUNT_QUIET_MS);
    },
    dispose() {
      disposed = true;
      clearTimer();
    },
  };
}

import { Channel, invoke, listen, type HostEvent, type UnlistenFn } from "../bridge";
import { errorText } from "../bridge/errorText";
import { ANTHROPIC_ID, ProviderDirectory, splitModelRef } from "./providers";
import type { DeltaPayload, ErrorPayload, ExecutionStats, PromptMessage, PromptOptions } from "./types";

/** A channel the page opened for one call; `arg` goes in the call's arguments. */
export interface OpenChannel {
  arg: unknown;
  close(): void;
}

/** The bridge calls the runner needs; tests hand in a fake host. */
export interface HostBridge {
  invoke<T>(command: string, args: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn>;
  channel<T>(onMessage: (message: T) => void): OpenChannel;
}

/** What the host sends on a run's channel, in order: deltas, then one done or error. */
export type RunMessage =
  | { kind: "delta"; text: string }
  | { kind: "thinking"; text: string }
  | { kind: "done"; stats: ExecutionStats }
  | { kind: "error"; error: string };

export interface RunHandlers {
  onDelta(payload: DeltaPayload): void;
  /** The model's reasoning, before the answer; runs without it never call this. */
  onThinking?(text: string): void;
  onDone(stats: ExecutionStats): void;
  onError(payload: ErrorPayload): void;
}

export interface RunnerClient {
  hasApiKey(provider: string): Promise<boolean>;
  /** Whether a run of the model can start: its provider needs no key, or has one stored. */
  canRun(modelRef: string): Promise<boolean>;
  /** A user provider's key is bound to the address it is saved for. */
  saveApiKey(provider: string, key: string, baseUrl?: string): Promise<void>;
  deleteApiKey(provider: string): Promise<void>;
  /** Ends a running execution in the host: its transfer stops and no message follows. */
  cancelPrompt(executionId: string): Promise<void>;
  runPrompt(
    executionId: string,
    provider: string,
    model: string,
    /** A plain prompt, or the whole conversation. */
    prompt: string | PromptMessage[],
    options: PromptOptions,
    handlers: RunHandlers,
    signal?: AbortSignal,
  ): Promise<() => void>;
  /** The input tokens of exactly what a run with these arguments would send. */
  countTokens(provider: string, model: string, prompt: string | PromptMessage[], options: PromptOptions): Promise<number>;
  /** The models the account may use, as the provider lists them. */
  listModels(provider: string): Promise<{ id: string; name: string }[]>;
}

/**
 * The runner's calls to the host. A model of a user's provider
 * ("<provider>::<model>") goes to that provider, with the endpoint the
 * directory gives; a bare id to the built-in provider, as before.
 */
export function createRunnerClient(bridge: HostBridge, directory: () => ProviderDirectory = () => EMPTY_DIRECTORY): RunnerClient {
  const target = (provider: string, modelRef: string) => {
    const ref = splitModelRef(modelRef);
    if (ref.provider === ANTHROPIC_ID) return { provider, model: modelRef };
    const endpoint = directory().endpoint(ref.provider);
    if (!endpoint) throw `Provider «${ref.provider}» non configurato: aggiungilo in Impostazioni → Provider.`;
    return { provider: ref.provider, model: ref.model, endpoint };
  };
  return {
    hasApiKey: (provider) => bridge.invoke<boolean>("has_api_key", { provider }),
    async canRun(modelRef) {
      const { provider } = splitModelRef(modelRef);
      if (provider === ANTHROPIC_ID) return (await bridge.invoke<boolean>("has_api_key", { provider })) === true;
      const endpoint = directory().endpoint(provider);
      if (!endpoint) return false;
      return !endpoint.keyRequired || (await bridge.invoke<boolean>("has_api_key", { provider })) === true;
    },
    saveApiKey: async (provider, key, baseUrl) => {
      await bridge.invoke<null>("save_api_key", baseUrl === undefined ? { provider, key } : { provider, key, baseUrl });
    },
    deleteApiKey: async (provider) => {
      await bridge.invoke<null>("delete_api_key", { provider });
    },
    cancelPrompt: async (executionId) => {
      await bridge.invoke<null>("cancel_prompt", { executionId });
    },
    async runPrompt(executionId, provider, model, prompt, options, handlers, signal) {
      // Abandoned before it started: running it now would stream to nobody.
      if (signal?.aborted) return () => {};
      const to = target(provider, model);
      // One channel carries the whole stream; it is open before the host can send.
      const channel = bridge.channel<RunMessage>((message) => {
        if (message?.kind === "delta") handlers.onDelta({ text: message.text });
        else if (message?.kind === "thinking") handlers.onThinking?.(message.text);
        else if (message?.kind === "done") handlers.onDone(message.stats);
        else if (message?.kind === "error") handlers.onError({ error: message.error });
      });
      let closed = false;
      const close = () => {
        if (closed) return;
        closed = true;
        channel.close();
      };
      // The call settles only when the stream ends; its rejection repeats the error message.
      bridge
        .invoke<null>("run_prompt", { executionId, ...to, ...promptArg(prompt), options, onEvent: channel.arg })
        .catch((e: unknown) => handlers.onError({ error: errorText(e) }));
      return close;
    },
    async countTokens(provider, model, prompt, options) {
      const answer = await bridge.invoke<{ inputTokens?: unknown }>("count_tokens", { ...target(provider, model), ...promptArg(prompt), options });
      const n = answer?.inputTokens;
      if (typeof n !== "number" || !Number.isFinite(n)) throw "Risposta non valida dal conteggio dei token";
      return n;
    },
    async listModels(provider) {
      const endpoint = directory().endpoint(provider);
      const answer = await bridge.invoke<unknown>("list_models", endpoint ? { provider, endpoint } : { provider });
      if (!Array.isArray(answer)) throw "Risposta non valida dall'elenco dei modelli";
      return answer.flatMap((m: { id?: unknown; name?: unknown }) =>
        typeof m?.id === "string" && m.id !== "" ? [{ id: m.id, name: typeof m.name === "string" && m.name !== "" ? m.name : m.id }] : [],
      );
    },
  };
}

// A plain prompt keeps the argument it always had; a conversation goes as messages.
function promptArg(prompt: string | PromptMessage[]): { prompt: string } | { messages: PromptMessage[] } {
  return typeof prompt === "string" ? { prompt } : { messages: prompt };
}

const EMPTY_DIRECTORY = new ProviderDirectory();

function openChannel<T>(onMessage: (message: T) => void): OpenChannel {
  const channel = new Channel<T>(onMessage);
  return { arg: channel, close: () => channel.close() };
}

export const bridgeHost: HostBridge = { invoke, listen, channel: openChannel };

export const { hasApiKey, saveApiKey, deleteApiKey, cancelPrompt, runPrompt, countTokens, listModels, canRun } = createRunnerClient({
  invoke,
  listen,
  channel: openChannel,
});

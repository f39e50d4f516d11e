import { invoke, listen, type HostEvent, type UnlistenFn } from "../bridge";
import { errorText } from "../bridge/errorText";
import type { DeltaPayload, ErrorPayload, ExecutionStats, PromptOptions } from "./types";

/** The two bridge calls the runner needs; tests hand in a fake host. */
export interface HostBridge {
  invoke<T>(command: string, args: Record<string, unknown>): Promise<T>;
  listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn>;
}

export interface RunHandlers {
  onDelta(payload: DeltaPayload): void;
  onDone(stats: ExecutionStats): void;
  onError(payload: ErrorPayload): void;
}

export interface RunnerClient {
  hasApiKey(provider: string): Promise<boolean>;
  saveApiKey(provider: string, key: string): Promise<void>;
  deleteApiKey(provider: string): Promise<void>;
  /** Ends a running execution in the host: its transfer stops and no event follows. */
  cancelPrompt(executionId: string): Promise<void>;
  runPrompt(
    executionId: string,
    provider: string,
    model: string,
    prompt: string,
    options: PromptOptions,
    handlers: RunHandlers,
    signal?: AbortSignal,
  ): Promise<() => void>;
}

export function createRunnerClient(bridge: HostBridge): RunnerClient {
  return {
    hasApiKey: (provider) => bridge.invoke<boolean>("has_api_key", { provider }),
    saveApiKey: async (provider, key) => {
      await bridge.invoke<null>("save_api_key", { provider, key });
    },
    deleteApiKey: async (provider) => {
      await bridge.invoke<null>("delete_api_key", { provider });
    },
    cancelPrompt: async (executionId) => {
      await bridge.invoke<null>("cancel_prompt", { executionId });
    },
    async runPrompt(executionId, provider, model, prompt, options, handlers, signal) {
      // Every subscription is in place before the host can send anything.
      const subscriptions: UnlistenFn[] = [];
      try {
        subscriptions.push(
          await bridge.listen<DeltaPayload>("prompt:delta:" + executionId, (e) => handlers.onDelta(e.payload)),
        );
        subscriptions.push(
          await bridge.listen<ExecutionStats>("prompt:done:" + executionId, (e) => handlers.onDone(e.payload)),
        );
        subscriptions.push(
          await bridge.listen<ErrorPayload>("prompt:error:" + executionId, (e) => handlers.onError(e.payload)),
        );
      } catch (e) {
        for (const unlisten of subscriptions) unlisten();
        throw e;
      }
      let released = false;
      const unsubscribe = () => {
        if (released) return;
        released = true;
        for (const unlisten of subscriptions) unlisten();
      };
      // Abandoned while subscribing: starting it now would run a prompt nobody watches.
      if (signal?.aborted) {
        unsubscribe();
        return unsubscribe;
      }
      // The call settles only when the stream ends; its rejection repeats the error event.
      bridge
        .invoke<null>("run_prompt", { executionId, provider, model, prompt, options })
        .catch((e: unknown) => handlers.onError({ error: errorText(e) }));
      return unsubscribe;
    },
  };
}

export const { hasApiKey, saveApiKey, deleteApiKey, cancelPrompt, runPrompt } = createRunnerClient({ invoke, listen });

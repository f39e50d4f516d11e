import type { HostEvent, UnlistenFn } from "../bridge";
import type { HostBridge, OpenChannel, RunMessage } from "./client";

type Handler = (event: HostEvent<unknown>) => void;

interface PendingRun {
  args: Record<string, unknown>;
  resolve(): void;
  reject(error: unknown): void;
}

interface FakeChannel {
  onMessage(message: unknown): void;
  open: boolean;
}

/**
 * Stands in for the host end of the bridge in unit tests: keeps event
 * subscriptions and the channels the page opens, answers the key check and
 * the token count, and holds every run_prompt call open until the test
 * settles it. `log` records calls in the order they were made.
 */
export class FakeHost implements HostBridge {
  readonly log: string[] = [];
  readonly runs = new Map<string, PendingRun>();
  /** Every count_tokens call's arguments, in order. */
  readonly counts: Record<string, unknown>[] = [];
  /** What count_tokens answers: a number of tokens, or a refusal's text. */
  countAnswer: number | { error: string } = 17;
  private readonly active = new Map<string, Handler>();
  private readonly channels = new Map<number, FakeChannel>();
  private nextChannel = 1;
  hasKey: boolean | "reject" = true;
  /** A refusal run_prompt answers at once, as the host does for a call it cannot take. */
  refuseRun: string | null = null;

  invoke = <T>(command: string, args: Record<string, unknown>): Promise<T> => {
    this.log.push(command);
    if (command === "has_api_key") {
      return this.hasKey === "reject" ? Promise.reject("keyring bloccato") : Promise.resolve(this.hasKey as T);
    }
    if (command === "run_prompt") {
      return new Promise<T>((resolve, reject) => {
        this.runs.set(args.executionId as string, { args, resolve: () => resolve(null as T), reject });
        if (this.refuseRun !== null) reject(this.refuseRun);
      });
    }
    if (command === "cancel_prompt") {
      this.cancelled.push(args.executionId as string);
      return Promise.resolve(null as T);
    }
    if (command === "count_tokens") {
      this.counts.push(args);
      const answer = this.countAnswer;
      return typeof answer === "number" ? Promise.resolve({ inputTokens: answer } as T) : Promise.reject(answer.error);
    }
    return Promise.reject(`comando sconosciuto: ${command}`);
  };

  /** Executions the page asked the host to stop. */
  readonly cancelled: string[] = [];

  listen = async <T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> => {
    this.log.push("listen " + event);
    await Promise.resolve();
    const h = handler as Handler;
    this.active.set(event, h);
    return () => {
      this.log.push("unlisten " + event);
      if (this.active.get(event) === h) this.active.delete(event);
    };
  };

  channel = <T>(onMessage: (message: T) => void): OpenChannel => {
    const id = this.nextChannel++;
    const entry: FakeChannel = { onMessage: onMessage as (m: unknown) => void, open: true };
    this.channels.set(id, entry);
    return {
      arg: { __channel__: id },
      close: () => {
        this.log.push("close channel " + id);
        entry.open = false;
      },
    };
  };

  emit(event: string, payload: unknown): void {
    this.active.get(event)?.({ event, id: 1, payload });
  }

  private runChannel(executionId: string): FakeChannel | undefined {
    const arg = this.runs.get(executionId)?.args.onEvent as { __channel__?: number } | undefined;
    return arg?.__channel__ === undefined ? undefined : this.channels.get(arg.__channel__);
  }

  /** Whether the page still listens to the run's channel. */
  channelOpen(executionId: string): boolean {
    return this.runChannel(executionId)?.open === true;
  }

  send(executionId: string, message: RunMessage): void {
    const channel = this.runChannel(executionId);
    if (channel?.open) channel.onMessage(message);
  }

  /** Delivers even after the page closed the channel: a message already on its way. */
  sendLate(executionId: string, message: RunMessage): void {
    this.runChannel(executionId)?.onMessage(message);
  }

  delta(id: string, text: string): void {
    this.send(id, { kind: "delta", text });
  }

  done(id: string, stats = { inputTokens: 10, outputTokens: 20, durationMs: 1500, stopReason: "end_turn" }): void {
    this.send(id, { kind: "done", stats });
    this.runs.get(id)?.resolve();
  }

  /** The host's failure: the error message first, then the rejected call, unless `rejectFirst`. */
  async fail(id: string, message: string, rejectFirst = false): Promise<void> {
    if (rejectFirst) {
      this.runs.get(id)?.reject(message);
      await flush();
      this.send(id, { kind: "error", error: message });
    } else {
      this.send(id, { kind: "error", error: message });
      this.runs.get(id)?.reject(message);
    }
    await flush();
  }
}

/** Lets pending promise callbacks run. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

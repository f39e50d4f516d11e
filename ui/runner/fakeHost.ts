import type { HostEvent, UnlistenFn } from "../bridge";
import type { HostBridge } from "./client";

type Handler = (event: HostEvent<unknown>) => void;

interface PendingRun {
  args: Record<string, unknown>;
  resolve(): void;
  reject(error: unknown): void;
}

/**
 * Stands in for the host end of the bridge in unit tests: keeps event
 * subscriptions, answers the key check and holds every run_prompt call open
 * until the test settles it. `log` records calls in the order they were made.
 */
export class FakeHost implements HostBridge {
  readonly log: string[] = [];
  readonly runs = new Map<string, PendingRun>();
  /** Every handler ever subscribed, also after it was released. */
  readonly everSubscribed = new Map<string, Handler>();
  private readonly active = new Map<string, Handler>();
  hasKey: boolean | "reject" = true;
  /** An event name whose subscription the host refuses. */
  refuseListen: string | null = null;
  /** When set, each subscription waits until the test calls `grantListen`. */
  holdListens = false;
  private readonly heldListens: Array<() => void> = [];

  invoke = <T>(command: string, args: Record<string, unknown>): Promise<T> => {
    this.log.push(command);
    if (command === "has_api_key") {
      return this.hasKey === "reject" ? Promise.reject("keyring bloccato") : Promise.resolve(this.hasKey as T);
    }
    if (command === "run_prompt") {
      return new Promise<T>((resolve, reject) => {
        this.runs.set(args.executionId as string, { args, resolve: () => resolve(null as T), reject });
      });
    }
    if (command === "cancel_prompt") {
      this.cancelled.push(args.executionId as string);
      return Promise.resolve(null as T);
    }
    return Promise.reject(`comando sconosciuto: ${command}`);
  };

  /** Executions the page asked the host to stop. */
  readonly cancelled: string[] = [];

  listen = async <T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> => {
    this.log.push("listen " + event);
    if (this.holdListens) await new Promise<void>((grant) => this.heldListens.push(grant));
    else await Promise.resolve();
    if (event === this.refuseListen) throw `evento non consentito: ${event}`;
    const h = handler as Handler;
    this.active.set(event, h);
    this.everSubscribed.set(event, h);
    return () => {
      this.log.push("unlisten " + event);
      if (this.active.get(event) === h) this.active.delete(event);
    };
  };

  grantListen(): void {
    this.heldListens.shift()?.();
  }

  isSubscribed(event: string): boolean {
    return this.active.has(event);
  }

  emit(event: string, payload: unknown): void {
    this.active.get(event)?.({ event, id: 1, payload });
  }

  /** Delivers through a handler even after its release: a report already on its way. */
  emitLate(event: string, payload: unknown): void {
    this.everSubscribed.get(event)?.({ event, id: 1, payload });
  }

  delta(id: string, text: string): void {
    this.emit("prompt:delta:" + id, { text });
  }

  done(id: string, stats = { inputTokens: 10, outputTokens: 20, durationMs: 1500, stopReason: "end_turn" }): void {
    this.emit("prompt:done:" + id, stats);
    this.runs.get(id)?.resolve();
  }

  /** The host's failure: the error event first, then the rejected call, unless `rejectFirst`. */
  async fail(id: string, message: string, rejectFirst = false): Promise<void> {
    if (rejectFirst) {
      this.runs.get(id)?.reject(message);
      await flush();
      this.emit("prompt:error:" + id, { error: message });
    } else {
      this.emit("prompt:error:" + id, { error: message });
      this.runs.get(id)?.reject(message);
    }
    await flush();
  }
}

/** Lets pending promise callbacks run. */
export async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

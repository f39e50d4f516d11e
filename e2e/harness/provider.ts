import type { IncomingMessage, Server, ServerResponse } from "node:http";
import { answerStatus, listenOnLoopback, openEventStream, PlanQueue, recordRequest, sleep, splitText, type RecordedRequest, type StatusPlan } from "./loopbackHttp";

export type { RecordedRequest };

/** What the loopback provider answers to one request. */
export type ProviderPlan =
  | {
      kind: "stream";
      /** The answer; split into `deltas` content_block_delta events of about equal size. */
      text: string;
      deltas?: number;
      /** The exact text of each delta, instead of splitting `text`. */
      pieces?: string[];
      inputTokens?: number;
      outputTokens?: number;
      stopReason?: string | null;
      /** Pause between events, in milliseconds. */
      delayMs?: number;
      /** Send an "error" event with this message after `after` deltas. */
      errorAfter?: { after: number; message: string };
      /** Drop the connection after this many deltas. */
      cutAfter?: number;
      /** Hold the stream after the first delta until this resolves. */
      hold?: Promise<void>;
      /** How many deltas go out before the hold (1 when absent). */
      holdAfter?: number;
      /** Thinking deltas, sent in a thinking block (with its signature) before the text block. */
      thinking?: string[];
      /** cache_creation_input_tokens and cache_read_input_tokens of message_start's usage. */
      cacheCreation?: number;
      cacheRead?: number;
      /** Ends with stop_reason "refusal" and these stop details. */
      stopDetails?: { explanation: string };
    }
  | StatusPlan;


/**
 * A stand-in for the provider's Messages API on 127.0.0.1, speaking its
 * server-sent events. Plans are used in order; the last one repeats.
 */
export class MockProvider {
  readonly requests: RecordedRequest[] = [];
  /** Token-count requests, kept apart so that stories counting runs are not disturbed. */
  readonly countRequests: RecordedRequest[] = [];
  /** What a token count answers as `input_tokens`: a number, or one worked out from the request's body. */
  countTokens: number | ((body: unknown) => number) = 17;
  /** When set, a token count fails with this status (and a provider error body) instead. */
  countStatus?: number;
  /** GET /v1/models requests, kept apart from `requests` like the counts. */
  readonly modelRequests: RecordedRequest[] = [];
  /** What GET /v1/models lists, newest first as the provider does; paged by limit and after_id. */
  models: { id: string; display_name: string }[] = [
    { id: "claude-opus-4-7", display_name: "Claude Opus 4.7" },
    { id: "claude-sonnet-4-6", display_name: "Claude Sonnet 4.6" },
    { id: "claude-haiku-4-5-20251001", display_name: "Claude Haiku 4.5" },
  ];
  /** Responses sent to their end (or cut), in order of ending. */
  ended = 0;
  /** Streams whose client went away before the answer was complete. */
  closedByClient = 0;
  private readonly plans = new PlanQueue<ProviderPlan>({ kind: "stream", text: "Ciao!" });

  private constructor(
    private readonly server: Server,
    readonly url: string,
  ) {}

  static async start(): Promise<MockProvider> {
    let self: MockProvider | undefined;
    const { server, port } = await listenOnLoopback((req, res) => void self?.handle(req, res));
    self = new MockProvider(server, `http://127.0.0.1:${port}/v1/messages`);
    return self;
  }

  /** Replaces the queue of plans. */
  plan(...plans: ProviderPlan[]): void {
    this.plans.set(plans);
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const recorded = await recordRequest(req);
    const json = recorded.json;
    const path = new URL(recorded.url, "http://x").pathname;
    if (req.method === "GET" && path === "/v1/models") {
      this.modelRequests.push(recorded);
      this.answerModels(recorded.url, res);
      return;
    }
    if (req.method === "POST" && path === "/v1/messages/count_tokens") {
      this.countRequests.push(recorded);
      this.answerCount(json, res);
      return;
    }
    this.requests.push(recorded);
    const plan = this.plans.next();
    try {
      await this.answer(plan, res);
    } finally {
      this.ended++;
    }
  }

  private answerCount(json: unknown, res: ServerResponse): void {
    if (this.countStatus !== undefined) {
      res.writeHead(this.countStatus, { "content-type": "application/json" });
      res.end(JSON.stringify({ type: "error", error: { type: "api_error", message: "Conteggio non disponibile" } }));
      return;
    }
    const tokens = typeof this.countTokens === "function" ? this.countTokens(json) : this.countTokens;
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ input_tokens: tokens }));
  }

  private answerModels(url: string, res: ServerResponse): void {
    const query = new URL(url, "http://x").searchParams;
    const limit = Math.min(1000, Math.max(1, Number(query.get("limit") ?? 20) || 20));
    const after = query.get("after_id");
    // An unknown cursor is past the end.
    const found = after === null ? -1 : this.models.findIndex((m) => m.id === after);
    const start = after === null ? 0 : found < 0 ? this.models.length : found + 1;
    const page = this.models.slice(start, start + limit);
    res.writeHead(200, { "content-type": "application/json" });
    res.end(
      JSON.stringify({
        data: page.map((m) => ({ type: "model", id: m.id, display_name: m.display_name, created_at: "2026-01-01T00:00:00Z" })),
        has_more: start + page.length < this.models.length,
        first_id: page[0]?.id ?? null,
        last_id: page[page.length - 1]?.id ?? null,
      }),
    );
  }

  private async answer(plan: ProviderPlan, res: ServerResponse): Promise<void> {
    if (plan.kind === "status") return answerStatus(plan, res);
    const stream = openEventStream(res, () => this.closedByClient++);
    const send = async (event: string, data: unknown) => {
      res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
      if (plan.delayMs) await sleep(plan.delayMs);
    };
    const usage: Record<string, number> = { input_tokens: plan.inputTokens ?? 12, output_tokens: 1 };
    if (plan.cacheCreation !== undefined) usage.cache_creation_input_tokens = plan.cacheCreation;
    if (plan.cacheRead !== undefined) usage.cache_read_input_tokens = plan.cacheRead;
    await send("message_start", {
      type: "message_start",
      message: { id: "msg_e2e", type: "message", role: "assistant", usage },
    });
    // The text block follows the thinking block when there is one.
    const index = plan.thinking ? 1 : 0;
    if (plan.thinking) {
      await send("content_block_start", { type: "content_block_start", index: 0, content_block: { type: "thinking", thinking: "", signature: "" } });
      for (const thinking of plan.thinking) {
        if (stream.closed()) return;
        await send("content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "thinking_delta", thinking } });
      }
      await send("content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "signature_delta", signature: "EqQBCgIYAhIMe2e" } });
      await send("content_block_stop", { type: "content_block_stop", index: 0 });
    }
    await send("content_block_start", { type: "content_block_start", index, content_block: { type: "text", text: "" } });
    await send("ping", { type: "ping" });
    const pieces = plan.pieces ?? splitText(plan.text, plan.deltas ?? 8);
    for (let i = 0; i < pieces.length; i++) {
      if (stream.closed()) return;
      if (plan.cutAfter !== undefined && i === plan.cutAfter) {
        res.socket?.destroy();
        return;
      }
      if (plan.errorAfter && i === plan.errorAfter.after) {
        await send("error", { type: "error", error: { type: "overloaded_error", message: plan.errorAfter.message } });
        res.end();
        return;
      }
      await send("content_block_delta", { type: "content_block_delta", index, delta: { type: "text_delta", text: pieces[i] } });
      if (i === (plan.holdAfter ?? 1) - 1 && plan.hold) await plan.hold;
    }
    await send("content_block_stop", { type: "content_block_stop", index });
    const delta = plan.stopDetails
      ? { stop_reason: "refusal", stop_sequence: null, stop_details: { type: "refusal", category: null, explanation: plan.stopDetails.explanation } }
      : { stop_reason: plan.stopReason === undefined ? "end_turn" : plan.stopReason, stop_sequence: null };
    await send("message_delta", { type: "message_delta", delta, usage: { output_tokens: plan.outputTokens ?? 42 } });
    await send("message_stop", { type: "message_stop" });
    res.end();
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((r) => this.server.close(r));
  }
}

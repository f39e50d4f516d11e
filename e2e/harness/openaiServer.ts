// A stand-in for an OpenAI-compatible server (a local model runner, a
// gateway) on 127.0.0.1: Chat Completions as server-sent events, and the
// model list.
import type { IncomingMessage, Server, ServerResponse } from "node:http";
import { answerStatus, listenOnLoopback, openEventStream, PlanQueue, recordRequest, sleep, splitText, type RecordedRequest, type StatusPlan } from "./loopbackHttp";

export type { RecordedRequest };

/** What the server answers to one POST /v1/chat/completions. */
export type ChatPlan =
  | {
      kind: "stream";
      /** The answer; split into `deltas` chunks of about equal size. */
      text: string;
      deltas?: number;
      /** The exact text of each chunk, instead of splitting `text`. */
      pieces?: string[];
      /** reasoning_content chunks sent before the answer. */
      reasoning?: string[];
      promptTokens?: number;
      completionTokens?: number;
      /** finish_reason of the last content chunk; "stop" when absent, null to send none. */
      finishReason?: string | null;
      /** Leave out the usage chunk (a server that ignores stream_options). */
      noUsage?: boolean;
      /** Leave out "data: [DONE]". */
      noDone?: boolean;
      /** Pause between chunks, in milliseconds. */
      delayMs?: number;
      /** Send an error object with this message after `after` chunks. */
      errorAfter?: { after: number; message: string };
      /** Drop the connection after this many chunks. */
      cutAfter?: number;
      /** Hold the stream after `holdAfter` chunks (1 when absent) until this resolves. */
      hold?: Promise<void>;
      holdAfter?: number;
    }
  | StatusPlan;


/** Plans are used in order; the last one repeats. */
export class OpenAiServer {
  /** Chat Completions requests, in order of arrival. */
  readonly requests: RecordedRequest[] = [];
  /** GET /v1/models requests, kept apart from `requests`. */
  readonly modelRequests: RecordedRequest[] = [];
  /** What GET /v1/models lists. */
  models: string[] = ["llama3.2:3b", "qwen2.5:7b"];
  /** When set, GET /v1/models fails with this status. */
  modelsStatus?: number;
  /** Answers sent to their end (or cut), in order of ending. */
  ended = 0;
  /** Streams whose client went away before the answer was complete. */
  closedByClient = 0;
  private readonly plans = new PlanQueue<ChatPlan>({ kind: "stream", text: "Ciao!" });

  private constructor(
    private readonly server: Server,
    /** The base URL a provider entry names, e.g. http://127.0.0.1:1234/v1. */
    readonly baseUrl: string,
    readonly port: number,
  ) {}

  static async start(): Promise<OpenAiServer> {
    let self: OpenAiServer | undefined;
    const { server, port } = await listenOnLoopback((req, res) => void self?.handle(req, res));
    self = new OpenAiServer(server, `http://127.0.0.1:${port}/v1`, port);
    return self;
  }

  /** Replaces the queue of Chat Completions plans. */
  plan(...plans: ChatPlan[]): void {
    this.plans.set(plans);
  }

  private async handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const recorded = await recordRequest(req);
    const route = `${recorded.method} ${new URL(recorded.url, "http://x").pathname}`;
    switch (route) {
      case "GET /v1/models":
        this.modelRequests.push(recorded);
        return this.answerModels(res);
      case "POST /v1/chat/completions":
        this.requests.push(recorded);
        try {
          return await this.answer(this.plans.next(), recorded.json, res);
        } finally {
          this.ended++;
        }
      default:
        res.writeHead(404, { "content-type": "application/json" });
        res.end(JSON.stringify({ error: { message: `Nessuna rotta per ${route}`, type: "invalid_request_error" } }));
    }
  }

  private answerModels(res: ServerResponse): void {
    const failed = this.modelsStatus !== undefined;
    res.writeHead(this.modelsStatus ?? 200, { "content-type": "application/json" });
    const list = { object: "list", data: this.models.map((id) => ({ id, object: "model", created: 1767225600, owned_by: "e2e" })) };
    res.end(JSON.stringify(failed ? { error: { message: "Elenco non disponibile", type: "server_error" } } : list));
  }

  private async answer(plan: ChatPlan, request: unknown, res: ServerResponse): Promise<void> {
    if (plan.kind === "status") return answerStatus(plan, res);
    const stream = openEventStream(res, () => this.closedByClient++);
    const model = (request as { model?: string } | null)?.model ?? "e2e";
    const send = async (data: unknown) => {
      res.write(`data: ${JSON.stringify(data)}\n\n`);
      if (plan.delayMs) await sleep(plan.delayMs);
    };
    const chunk = (delta: Record<string, unknown>, finishReason: string | null = null) => ({
      id: "chatcmpl-e2e",
      object: "chat.completion.chunk",
      created: 1767225600,
      model,
      choices: [{ index: 0, delta, finish_reason: finishReason }],
    });
    await send(chunk({ role: "assistant", content: "" }));
    for (const reasoning of plan.reasoning ?? []) {
      if (stream.closed()) return;
      await send(chunk({ reasoning_content: reasoning }));
    }
    const pieces = plan.pieces ?? splitText(plan.text, plan.deltas ?? 8);
    for (let i = 0; i < pieces.length; i++) {
      if (stream.closed()) return;
      if (plan.cutAfter !== undefined && i === plan.cutAfter) {
        res.socket?.destroy();
        return;
      }
      if (plan.errorAfter && i === plan.errorAfter.after) {
        await send({ error: { message: plan.errorAfter.message, type: "server_error", code: null } });
        res.end();
        return;
      }
      await send(chunk({ content: pieces[i] }));
      if (i === (plan.holdAfter ?? 1) - 1 && plan.hold) await plan.hold;
    }
    if (stream.closed()) return;
    await send(chunk({}, plan.finishReason === undefined ? "stop" : plan.finishReason));
    if (!plan.noUsage) {
      const prompt = plan.promptTokens ?? 11;
      const completion = plan.completionTokens ?? 37;
      await send({ ...chunk({}), choices: [], usage: { prompt_tokens: prompt, completion_tokens: completion, total_tokens: prompt + completion } });
    }
    if (!plan.noDone) res.write("data: [DONE]\n\n");
    res.end();
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((r) => this.server.close(r));
  }
}

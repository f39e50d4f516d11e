// What the loopback peers of the stories share: listening on 127.0.0.1,
// recording a request whole, and cutting an answer into deltas.
import { createServer, type IncomingMessage, type RequestListener, type Server, type ServerResponse } from "node:http";
import { once } from "node:events";

export interface RecordedRequest {
  method: string;
  url: string;
  headers: IncomingMessage["headers"];
  rawHeaders: string[];
  body: string;
  json: unknown;
}

/** Reads the whole request; `json` is null when the body is not JSON. */
export async function recordRequest(req: IncomingMessage): Promise<RecordedRequest> {
  const parts: Buffer[] = [];
  for await (const c of req) parts.push(c as Buffer);
  const body = Buffer.concat(parts).toString("utf8");
  let json: unknown = null;
  try {
    json = JSON.parse(body);
  } catch {
    json = null;
  }
  return { method: req.method ?? "", url: req.url ?? "", headers: req.headers, rawHeaders: req.rawHeaders, body, json };
}

/** A server on 127.0.0.1 at a free port. */
export async function listenOnLoopback(listener: RequestListener): Promise<{ server: Server; port: number }> {
  const server = createServer(listener);
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  const address = server.address();
  if (!address || typeof address === "string") throw new Error("no address");
  return { server, port: address.port };
}

/** `text` in `count` pieces of about equal size, never cutting a character. */
export function splitText(text: string, count: number): string[] {
  const chars = Array.from(text);
  const n = Math.max(1, Math.min(count, chars.length || 1));
  const size = Math.ceil(chars.length / n);
  const out: string[] = [];
  for (let i = 0; i < chars.length; i += size) out.push(chars.slice(i, i + size).join(""));
  return out.length ? out : [""];
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Plans used in order; the last one repeats, and `fallback` stands in for none. */
export class PlanQueue<Plan> {
  private plans: Plan[] = [];

  constructor(private readonly fallback: Plan) {}

  /** Replaces the queue. */
  set(plans: Plan[]): void {
    this.plans = plans;
  }

  next(): Plan {
    if (this.plans.length > 1) return this.plans.shift() as Plan;
    return this.plans[0] ?? this.fallback;
  }
}

/** A plan that answers with a whole response instead of a stream. */
export interface StatusPlan {
  kind: "status";
  status: number;
  body: string;
  contentType?: string;
}

export function answerStatus(plan: StatusPlan, res: ServerResponse): void {
  res.writeHead(plan.status, { "content-type": plan.contentType ?? "application/json" });
  res.end(plan.body);
}

/**
 * Starts a text/event-stream answer. `closed()` turns true once the
 * connection is gone; `onClientGone` runs when the client left first.
 */
export function openEventStream(res: ServerResponse, onClientGone: () => void): { closed: () => boolean } {
  res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
  let closed = false;
  res.on("close", () => {
    closed = true;
    if (!res.writableFinished) onClientGone();
  });
  return { closed: () => closed };
}

// A loopback HTTP proxy for the network stories: it forwards plain http
// requests (absolute-form targets) and CONNECT tunnels, and records every
// request's target and whether it carried proxy credentials.
import { createServer, request as httpRequest, type IncomingMessage, type Server } from "node:http";
import { connect, type Socket } from "node:net";
import { once } from "node:events";

export interface ProxiedRequest {
  method: string;
  /** The absolute URL of a forwarded request, or host:port of a CONNECT. */
  target: string;
  /** The Proxy-Authorization header as sent, when there was one. */
  proxyAuthorization?: string;
}

export class LoopbackProxy {
  readonly requests: ProxiedRequest[] = [];
  /** When set, a request without exactly these credentials gets 407. */
  requireCredentials?: { user: string; password: string };
  private readonly sockets = new Set<Socket>();

  private constructor(
    private readonly server: Server,
    readonly port: number,
  ) {}

  /** The proxy's URL, with a user name when one is given (never a password). */
  url(user?: string): string {
    return user ? `http://${encodeURIComponent(user)}@127.0.0.1:${this.port}` : `http://127.0.0.1:${this.port}`;
  }

  static async start(): Promise<LoopbackProxy> {
    let self: LoopbackProxy | undefined;
    const server = createServer((req, res) => {
      const proxy = self as LoopbackProxy;
      if (!proxy.record(req, req.url ?? "")) {
        res.writeHead(407, { "proxy-authenticate": 'Basic realm="e2e"', "content-type": "text/plain" });
        res.end("Proxy authentication required");
        return;
      }
      let target: URL;
      try {
        target = new URL(req.url ?? "");
      } catch {
        res.writeHead(400, { "content-type": "text/plain" });
        res.end("absolute URL expected");
        return;
      }
      const headers = { ...req.headers };
      delete headers["proxy-authorization"];
      delete headers["proxy-connection"];
      const upstream = httpRequest(
        { host: target.hostname, port: target.port || 80, method: req.method, path: target.pathname + target.search, headers },
        (answer) => {
          res.writeHead(answer.statusCode ?? 502, answer.headers);
          answer.pipe(res);
        },
      );
      upstream.on("error", (e) => {
        if (!res.headersSent) res.writeHead(502, { "content-type": "text/plain" });
        res.end(`upstream: ${e.message}`);
      });
      res.on("close", () => upstream.destroy());
      req.pipe(upstream);
    });
    server.on("connect", (req: IncomingMessage, client: Socket, head: Buffer) => {
      const proxy = self as LoopbackProxy;
      if (!proxy.record(req, req.url ?? "")) {
        client.end('HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm="e2e"\r\n\r\n');
        return;
      }
      const [host, port] = (req.url ?? "").split(":");
      const upstream = connect(Number(port) || 443, host, () => {
        client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
        if (head.length) upstream.write(head);
        upstream.pipe(client);
        client.pipe(upstream);
      });
      const end = () => {
        upstream.destroy();
        client.destroy();
      };
      upstream.on("error", () => client.end("HTTP/1.1 502 Bad Gateway\r\n\r\n"));
      client.on("error", end);
      client.on("close", end);
    });
    server.on("connection", (socket: Socket) => {
      const proxy = self;
      proxy?.sockets.add(socket);
      socket.on("close", () => proxy?.sockets.delete(socket));
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    const address = server.address();
    if (!address || typeof address === "string") throw new Error("no address");
    self = new LoopbackProxy(server, address.port);
    return self;
  }

  /** Records the request; false when it lacks the required credentials. */
  private record(req: IncomingMessage, target: string): boolean {
    const proxyAuthorization = req.headers["proxy-authorization"];
    this.requests.push({ method: req.method ?? "", target, ...(proxyAuthorization ? { proxyAuthorization } : {}) });
    if (!this.requireCredentials) return true;
    const { user, password } = this.requireCredentials;
    return proxyAuthorization === `Basic ${Buffer.from(`${user}:${password}`).toString("base64")}`;
  }

  /** The targets seen, in order. */
  targets(): string[] {
    return this.requests.map((r) => r.target);
  }

  async stop(): Promise<void> {
    for (const socket of this.sockets) socket.destroy();
    this.server.closeAllConnections();
    await new Promise((r) => this.server.close(r));
  }
}

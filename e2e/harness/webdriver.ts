// A small W3C WebDriver client for WebKitWebDriver: just what our stories use.

export class WebDriverError extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export interface ElementRef {
  [ELEMENT]: string;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

async function request<T>(base: string, method: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(base + path, {
    method,
    headers: body === undefined ? undefined : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? (JSON.parse(text) as { value: unknown }) : { value: null };
  if (!response.ok) {
    const v = parsed.value as { error?: string; message?: string } | null;
    throw new WebDriverError(response.status, v?.error ?? "unknown error", v?.message ?? text);
  }
  return parsed.value as T;
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  private call<T>(method: string, path: string, body?: unknown): Promise<T> {
    return request<T>(this.base, method, `/session/${this.id}${path}`, body);
  }

  title(): Promise<string> {
    return this.call("GET", "/title");
  }

  /** Runs `script` (a function body) in the page; `arguments` holds `args`. */
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call("POST", "/execute/sync", { script, args });
  }

  /** Like execute, but the body calls `arguments[arguments.length - 1](result)` when done. */
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call("POST", "/execute/async", { script, args });
  }

  /** Awaits a promise-returning function body in the page. */
  evaluate<T = unknown>(body: string, ...args: unknown[]): Promise<T> {
    return this.executeAsync<{ ok: boolean; value: T; error: string }>(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       Promise.resolve().then(() => (async function () { ${body} }).apply(null, args))
         .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: typeof e === "string" ? e : String(e && e.message || e) }));`,
      ...args,
    ).then((r) => {
      if (!r.ok) throw new PageError(r.error);
      return r.value;
    });
  }

  async find(css: string): Promise<ElementRef> {
    return this.call("POST", "/element", { using: "css selector", value: css });
  }

  async findAll(css: string): Promise<ElementRef[]> {
    return this.call("POST", "/elements", { using: "css selector", value: css });
  }

  /** The button inside the element matching `scope` whose text is `label`, as a user finds it. */
  async findButton(scope: string, label: string): Promise<ElementRef> {
    if (label.includes('"')) throw new Error(`a button label with a double quote: ${label}`);
    const root = await this.find(scope);
    return this.call("POST", `/element/${root[ELEMENT]}/element`, {
      using: "xpath",
      value: `.//button[normalize-space(.)="${label}"]`,
    });
  }

  click(el: ElementRef): Promise<void> {
    return this.call("POST", `/element/${el[ELEMENT]}/click`, {});
  }

  text(el: ElementRef): Promise<string> {
    return this.call("GET", `/element/${el[ELEMENT]}/text`);
  }

  attribute(el: ElementRef, name: string): Promise<string | null> {
    return this.call("GET", `/element/${el[ELEMENT]}/attribute/${name}`);
  }

  sendKeysTo(el: ElementRef, text: string): Promise<void> {
    return this.call("POST", `/element/${el[ELEMENT]}/value`, { text });
  }

  /** Key presses through the actions API; each entry is one key (use Keys for special ones). */
  async keys(sequence: string[], modifiers: string[] = []): Promise<void> {
    const actions: { type: string; value: string }[] = [];
    for (const m of modifiers) actions.push({ type: "keyDown", value: m });
    for (const k of sequence) actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
    for (const m of [...modifiers].reverse()) actions.push({ type: "keyUp", value: m });
    await this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.call("DELETE", "/actions");
  }

  /** Types `text` key by key with a pause of `pauseMs` after each key, as one chain of actions. */
  async typeWithPauses(text: string, pauseMs: number): Promise<void> {
    const actions: { type: string; value?: string; duration?: number }[] = [];
    for (const k of text) actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k }, { type: "pause", duration: pauseMs });
    await this.call("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.call("DELETE", "/actions");
  }

  /** Types plain text key by key. */
  type(text: string): Promise<void> {
    return this.keys([...text]);
  }

  async pointerClick(x: number, y: number): Promise<void> {
    await this.call("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, x: Math.round(x), y: Math.round(y), origin: "viewport" },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await this.call("DELETE", "/actions");
  }

  /** Presses the left button at one point, moves to another in `steps` moves of `stepMs` each, releases. */
  async pointerDrag(from: { x: number; y: number }, to: { x: number; y: number }, steps = 8, stepMs = 16): Promise<void> {
    const moves = Array.from({ length: steps }, (_, i) => ({
      type: "pointerMove",
      duration: stepMs,
      x: Math.round(from.x + ((to.x - from.x) * (i + 1)) / steps),
      y: Math.round(from.y + ((to.y - from.y) * (i + 1)) / steps),
      origin: "viewport",
    }));
    await this.call("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, x: Math.round(from.x), y: Math.round(from.y), origin: "viewport" },
            { type: "pointerDown", button: 0 },
            ...moves,
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await this.call("DELETE", "/actions");
  }

  async pointerDoubleClick(x: number, y: number): Promise<void> {
    const click = [
      { type: "pointerDown", button: 0 },
      { type: "pointerUp", button: 0 },
    ];
    await this.call("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [{ type: "pointerMove", duration: 0, x: Math.round(x), y: Math.round(y), origin: "viewport" }, ...click, ...click],
        },
      ],
    });
    await this.call("DELETE", "/actions");
  }

  windowRect(): Promise<Rect> {
    return this.call("GET", "/window/rect");
  }

  setWindowRect(rect: Partial<Rect>): Promise<Rect> {
    return this.call("POST", "/window/rect", rect);
  }

  /** PNG bytes of the web view. */
  async screenshot(): Promise<Buffer> {
    const b64 = await this.call<string>("GET", "/screenshot");
    return Buffer.from(b64, "base64");
  }

  /** Text of the page's own open alert, confirm or prompt. */
  alertText(): Promise<string> {
    return this.call("GET", "/alert/text");
  }

  /** Types `text` into the page's open prompt (before accepting it). */
  sendAlertText(text: string): Promise<void> {
    return this.call("POST", "/alert/text", { text });
  }

  acceptAlert(): Promise<void> {
    return this.call("POST", "/alert/accept", {});
  }

  dismissAlert(): Promise<void> {
    return this.call("POST", "/alert/dismiss", {});
  }

  closeWindow(): Promise<unknown> {
    return this.call("DELETE", "/window");
  }

  async delete(): Promise<void> {
    await request(this.base, "DELETE", `/session/${this.id}`);
  }
}

export class PageError extends Error {}

export const Keys = {
  Enter: "\uE007",
  Escape: "\uE00C",
  Backspace: "\uE003",
  Tab: "\uE004",
  ArrowUp: "\uE013",
  ArrowDown: "\uE015",
  ArrowLeft: "\uE012",
  ArrowRight: "\uE014",
  Control: "\uE009",
  Shift: "\uE008",
  Alt: "\uE00A",
  Meta: "\uE03D",
  End: "\uE010",
  Home: "\uE011",
  Delete: "\uE017",
  F2: "\uE032",
  F10: "\uE03A",
} as const;

export async function newSession(base: string, binary: string, args: string[]): Promise<Session> {
  const value = await request<{ sessionId: string }>(base, "POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary, args },
      },
    },
  });
  return new Session(base, value.sessionId);
}

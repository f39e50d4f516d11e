import { describe, expect, it, vi } from "vitest";
import { createRunnerClient } from "./client";
import { FakeHost, flush } from "./fakeHost";
import {
  EMPTY_EDITOR_TOAST,
  MISSING_KEY_TOAST,
  createRunController,
  makeExecutionId,
  type FrameScheduler,
} from "./runController";
import { HISTORY_PROMPT_LIMIT } from "./historyRecord";
import { prepareNoteRun } from "./noteRun";
import type { ExecutionRecord, RunnerSettings, RunnerState } from "./types";

class ManualFrames implements FrameScheduler {
  private readonly pending = new Map<number, () => void>();
  private next = 1;
  request(callback: () => void): number {
    const handle = this.next++;
    this.pending.set(handle, callback);
    return handle;
  }
  cancel(handle: unknown): void {
    this.pending.delete(handle as number);
  }
  get scheduled(): number {
    return this.pending.size;
  }
  tick(): void {
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const callback of due) callback();
  }
}

const baseSettings: RunnerSettings = { model: "claude-sonnet-4-6", maxTokens: 4096, temperature: 1, systemPrompt: "" };

function record(n: number): ExecutionRecord {
  return { id: `old-${n}`, model: "claude-sonnet-4-6", prompt: `p${n}`, response: `r${n}`, startedAt: n };
}

function setup(init: { text?: string; settings?: Partial<RunnerSettings>; history?: ExecutionRecord[] } = {}) {
  const host = new FakeHost();
  const frames = new ManualFrames();
  const app = {
    text: init.text ?? "Scrivi una poesia",
    settings: { ...baseSettings, ...init.settings },
    history: init.history ?? ([] as ExecutionRecord[]),
    states: [{ status: "idle" }] as RunnerState[],
    viewedId: "old-1" as string | null,
    rightPanel: "map",
    settingsOpen: false,
    toasts: [] as string[],
  };
  let ids = 0;
  let clock = 5000;
  const controller = createRunController(
    {
      getText: () => app.text,
      getSettings: () => app.settings,
      setRunnerState: (s) => app.states.push(s),
      setHistory: (update) => {
        app.history = update(app.history);
      },
      setViewedHistoryId: (id) => {
        app.viewedId = id;
      },
      showRunner: () => {
        app.rightPanel = "runner";
      },
      openSettings: () => {
        app.settingsOpen = true;
      },
      showToast: (m) => app.toasts.push(m),
    },
    { client: createRunnerClient(host), frames, now: () => (clock += 1000), makeId: () => `run-${++ids}` },
  );
  const state = () => app.states[app.states.length - 1];
  const runArgs = (id: string) => host.runs.get(id)?.args;
  return { host, frames, app, controller, state, runArgs };
}

describe("starting a run", () => {
  it("opens one channel for the run and starts it at once, without waiting for the run", async () => {
    const { host, controller, runArgs } = setup();
    await controller.onRunPrompt();
    expect(host.log).toEqual(["has_api_key", "run_prompt"]);
    expect(runArgs("run-1")).toEqual({
      executionId: "run-1",
      provider: "anthropic",
      model: "claude-sonnet-4-6",
      prompt: "Scrivi una poesia",
      options: { maxTokens: 4096, temperature: 1 },
      onEvent: { __channel__: 1 },
    });
    expect(host.channelOpen("run-1")).toBe(true);
  });

  it("shows the live run in the runner panel", async () => {
    const { controller, app, state } = setup({ settings: { model: "claude-opus-4-7" } });
    await controller.onRunPrompt();
    expect(app.rightPanel).toBe("runner");
    expect(app.viewedId).toBeNull();
    expect(state()).toEqual({ status: "running", executionId: "run-1", model: "claude-opus-4-7", response: "", startedAt: 6000 });
  });

  it.each([
    ["", undefined],
    ["   \n\t", undefined],
    ["Rispondi in italiano", "Rispondi in italiano"],
    ["  Sii breve.\n", "  Sii breve.\n"],
  ])("system prompt %j is sent as %j", async (systemPrompt, sent) => {
    const { controller, runArgs } = setup({ settings: { systemPrompt, maxTokens: 512, temperature: 0.35 } });
    await controller.onRunPrompt();
    const options = runArgs("run-1")?.options as Record<string, unknown>;
    expect(options).toEqual(sent === undefined ? { maxTokens: 512, temperature: 0.35 } : { system: sent, maxTokens: 512, temperature: 0.35 });
    expect("system" in options).toBe(sent !== undefined);
  });

  it.each([
    { name: "an empty editor", text: " \n\t ", hasKey: true as const, toast: EMPTY_EDITOR_TOAST, settingsOpen: false },
    { name: "no stored key", text: "ciao", hasKey: false as const, toast: MISSING_KEY_TOAST, settingsOpen: true },
    { name: "a failing key check", text: "ciao", hasKey: "reject" as const, toast: MISSING_KEY_TOAST, settingsOpen: true },
  ])("$name starts nothing", async ({ text, hasKey, toast, settingsOpen }) => {
    const { controller, host, app, state } = setup({ text });
    host.hasKey = hasKey;
    await controller.onRunPrompt();
    expect(app.toasts).toEqual([toast]);
    expect(app.settingsOpen).toBe(settingsOpen);
    expect(host.log.filter((c) => c !== "has_api_key")).toEqual([]);
    expect(state()).toEqual({ status: "idle" });
    expect(app.rightPanel).toBe("map");
  });

  it.each([
    ["crypto without randomUUID", {}],
    ["no crypto at all", undefined],
  ])("identifiers without randomUUID are exec-<ms>-<base36> and fit event names (%s)", (_name, crypto) => {
    vi.stubGlobal("crypto", crypto);
    try {
      const id = makeExecutionId(() => 0.123456789, () => 1718000000000);
      expect(id).toMatch(/^exec-1718000000000-[0-9a-z]+$/);
      expect(id).toBe("exec-1718000000000-" + (0.123456789).toString(36).slice(2));
      expect(makeExecutionId()).toMatch(/^[A-Za-z0-9\-/:_]+$/);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("reports of a run", () => {
  it("a finished run becomes the newest history entry and releases its events", async () => {
    const { controller, host, app, state } = setup({ history: [record(1)] });
    await controller.onRunPrompt();
    host.delta("run-1", "Ciao");
    host.delta("run-1", ", mondo");
    const stats = { inputTokens: 12, outputTokens: 7, durationMs: 830, stopReason: "end_turn" };
    host.done("run-1", stats);
    await flush();
    const expected: ExecutionRecord = {
      id: "run-1",
      model: "claude-sonnet-4-6",
      prompt: "Scrivi una poesia",
      response: "Ciao, mondo",
      stats,
      startedAt: 6000,
    };
    expect(state()).toEqual({ status: "done", execution: expected });
    expect(Object.keys(app.history[0])).toEqual(["id", "model", "prompt", "response", "stats", "startedAt"]);
    expect(app.history).toEqual([expected, record(1)]);
    expect(host.channelOpen("run-1")).toBe(false);
  });

  it.each([
    ["error event first", false],
    ["rejection first", true],
  ])("a failure after some deltas is recorded once with the partial answer (%s)", async (_name, rejectFirst) => {
    const { controller, host, app, state } = setup();
    await controller.onRunPrompt();
    host.delta("run-1", "Prima parte");
    await host.fail("run-1", "Connessione interrotta: timeout", rejectFirst);
    // A report already on its way when the listeners were released.
    host.sendLate("run-1", { kind: "error", error: "Connessione interrotta: timeout" });
    host.sendLate("run-1", { kind: "delta", text: " tardi" });
    const expected = {
      id: "run-1",
      model: "claude-sonnet-4-6",
      prompt: "Scrivi una poesia",
      response: "Prima parte",
      errorMessage: "Connessione interrotta: timeout",
      startedAt: 6000,
    };
    expect(state()).toEqual({ status: "error", execution: expected });
    expect(app.history).toEqual([expected]);
    expect(app.states.filter((s) => s.status === "error")).toHaveLength(1);
  });

  it("stopping ends the run in the host, keeps the partial answer and records it as stopped, once", async () => {
    const { controller, host, app, state } = setup();
    await controller.onRunPrompt();
    host.delta("run-1", "Prima parte");
    controller.onStop();
    expect(host.cancelled).toEqual(["run-1"]);
    const expected: ExecutionRecord = {
      id: "run-1",
      model: "claude-sonnet-4-6",
      prompt: "Scrivi una poesia",
      response: "Prima parte",
      stopped: true,
      startedAt: 6000,
    };
    expect(state()).toEqual({ status: "done", execution: expected });
    expect(app.history).toEqual([expected]);
    expect(host.channelOpen("run-1")).toBe(false);
    // What the host had already sent, and the call's settlement, change nothing.
    host.sendLate("run-1", { kind: "delta", text: " tardi" });
    await host.fail("run-1", "Esecuzione interrotta.", true);
    controller.onStop();
    expect(state()).toEqual({ status: "done", execution: expected });
    expect(app.history).toHaveLength(1);
    expect(host.cancelled).toEqual(["run-1"]);
  });

  it("an older run's late reports never touch the newer run", async () => {
    const { controller, host, app, state } = setup();
    await controller.onRunPrompt();
    host.delta("run-1", "vecchio ");
    app.text = "Secondo prompt";
    await controller.onRunPrompt();
    expect(host.channelOpen("run-1")).toBe(false);
    host.sendLate("run-1", { kind: "delta", text: "intruso" });
    host.sendLate("run-1", { kind: "done", stats: { inputTokens: 1, outputTokens: 1, durationMs: 1, stopReason: null } });
    await host.fail("run-1", "vecchio errore");
    expect(state()).toMatchObject({ status: "running", executionId: "run-2", response: "" });
    expect(app.history).toEqual([]);
    host.delta("run-2", "nuovo");
    host.done("run-2");
    await flush();
    expect(state()).toMatchObject({ status: "done", execution: { id: "run-2", prompt: "Secondo prompt", response: "nuovo" } });
    expect(app.history.map((r) => r.id)).toEqual(["run-2"]);
  });

  it("a call the host refuses at once ends in the error view and the history", async () => {
    const { controller, host, app, state } = setup();
    host.refuseRun = "comando non consentito: run_prompt";
    await controller.onRunPrompt();
    await flush();
    expect(state()).toMatchObject({ status: "error", execution: { id: "run-1", response: "", errorMessage: "comando non consentito: run_prompt" } });
    expect(app.history.map((r) => r.id)).toEqual(["run-1"]);
    expect(host.channelOpen("run-1")).toBe(false);
  });

  it("keeps the 50 newest runs, newest first", async () => {
    const history = Array.from({ length: 50 }, (_, i) => record(50 - i));
    const { controller, host, app } = setup({ history });
    await controller.onRunPrompt();
    await host.fail("run-1", "Errore server provider (500). Riprova fra qualche minuto.");
    expect(app.history).toHaveLength(50);
    expect(app.history[0].id).toBe("run-1");
    expect(app.history[1].id).toBe("old-50");
    expect(app.history[49].id).toBe("old-2");
  });

  it("dispose releases the live run and ignores what it still reports", async () => {
    const { controller, host, app, state } = setup();
    await controller.onRunPrompt();
    controller.dispose();
    expect(host.channelOpen("run-1")).toBe(false);
    host.sendLate("run-1", { kind: "done", stats: { inputTokens: 1, outputTokens: 1, durationMs: 1, stopReason: null } });
    expect(app.history).toEqual([]);
    expect(state().status).toBe("running");
  });
});

describe("retry", () => {
  it("does nothing before any run", async () => {
    const { controller, host, app } = setup();
    await controller.onRetry();
    expect(host.log).toEqual([]);
    expect(app.states).toHaveLength(1);
  });

  it("sends the last prompt with the current settings, leaving the panel choice alone", async () => {
    const { controller, host, app, runArgs, state } = setup({ text: "Primo" });
    await controller.onRunPrompt();
    host.done("run-1");
    await flush();
    app.text = "Testo cambiato";
    app.settings = { model: "claude-haiku-4-5-20251001", maxTokens: 1024, temperature: 0.2, systemPrompt: "Sii breve" };
    app.rightPanel = "map";
    app.viewedId = "run-1";
    await controller.onRetry();
    expect(runArgs("run-2")).toEqual({
      executionId: "run-2",
      provider: "anthropic",
      model: "claude-haiku-4-5-20251001",
      prompt: "Primo",
      options: { system: "Sii breve", maxTokens: 1024, temperature: 0.2 },
      onEvent: { __channel__: 2 },
    });
    expect(app.rightPanel).toBe("map");
    expect(app.viewedId).toBeNull();
    expect(state()).toMatchObject({ status: "running", executionId: "run-2", model: "claude-haiku-4-5-20251001" });
    // Retrying again still sends the first prompt, not the editor text.
    await controller.onRetry();
    expect(runArgs("run-3")?.prompt).toBe("Primo");
  });

  it("without a key only opens the settings", async () => {
    const { controller, host, app } = setup();
    await controller.onRunPrompt();
    host.done("run-1");
    host.hasKey = false;
    app.toasts.length = 0;
    await controller.onRetry();
    expect(app.settingsOpen).toBe(true);
    expect(app.toasts).toEqual([]);
    expect(host.runs.size).toBe(1);
  });
});

describe("streaming", () => {
  it("keeps every delta and renders the live text at most once per frame", async () => {
    const { controller, host, frames, app, state } = setup();
    await controller.onRunPrompt();
    const before = app.states.length;
    const pieces = Array.from({ length: 2000 }, (_, i) => `δ${i} `);
    let frameCount = 0;
    pieces.forEach((piece, i) => {
      host.delta("run-1", piece);
      if (i % 97 === 96) {
        frames.tick();
        frameCount++;
      }
    });
    const rendered = app.states.slice(before);
    expect(rendered.length).toBeLessThanOrEqual(frameCount);
    const full = pieces.join("");
    for (const s of rendered) {
      expect(s.status).toBe("running");
      if (s.status === "running") expect(full.startsWith(s.response)).toBe(true);
    }
    // Deltas after the last frame are part of the record, not lost with the frame.
    expect(frames.scheduled).toBe(1);
    host.done("run-1");
    expect(frames.scheduled).toBe(0);
    expect(state()).toMatchObject({ status: "done", execution: { response: full } });
    expect(app.history[0].response).toBe(full);
  });

  it("a frame due after the run was replaced does not write the old text", async () => {
    const { controller, host, frames, state } = setup();
    await controller.onRunPrompt();
    host.delta("run-1", "vecchio");
    await controller.onRunPrompt();
    frames.tick();
    expect(state()).toMatchObject({ status: "running", executionId: "run-2", response: "" });
  });
});

describe("a note that says how it runs", () => {
  function prepared(init: { text: string; values?: Record<string, string> }) {
    const s = setup({ text: init.text });
    const host = s.host;
    const toasts: string[] = [];
    const controller = createRunController(
      {
        getText: () => init.text,
        getSettings: () => baseSettings,
        setRunnerState: (st) => s.app.states.push(st),
        setHistory: (update) => {
          s.app.history = update(s.app.history);
        },
        setViewedHistoryId: () => {},
        showRunner: () => {},
        openSettings: () => {},
        showToast: (m) => toasts.push(m),
        prepareRun: (text) => {
          const p = prepareNoteRun(text, baseSettings, init.values ?? {});
          if ("error" in p) return p;
          return { prompt: p.prompt, settings: p.settings, description: { notePath: "/v/nota.md", settings: p.settings, variables: p.variables } };
        },
      },
      { client: createRunnerClient(host), frames: new ManualFrames(), now: () => 7000, makeId: () => `n-${host.runs.size + 1}` },
    );
    return { ...s, controller, toasts };
  }

  it("sends the body with its values and the note's settings, and records what it sent", async () => {
    const { controller, host, app } = prepared({
      text: "---\nmodel: claude-opus-4-7\ntemperature: 0.2\nsystem: Sei un poeta.\n---\nScrivi su {{tema}} per {{pubblico}}.",
      values: { tema: "il mare", pubblico: "bambini" },
    });
    await controller.onRunPrompt();
    expect(host.runs.get("n-1")!.args).toMatchObject({
      model: "claude-opus-4-7",
      prompt: "Scrivi su il mare per bambini.",
      options: { system: "Sei un poeta.", maxTokens: 4096, temperature: 0.2 },
    });
    host.done("n-1");
    await flush();
    expect(app.history[0]).toMatchObject({
      prompt: "Scrivi su il mare per bambini.",
      model: "claude-opus-4-7",
      notePath: "/v/nota.md",
      settings: { maxTokens: 4096, temperature: 0.2, system: "Sei un poeta." },
      variables: { tema: "il mare", pubblico: "bambini" },
    });
  });

  it.each([
    ["an invalid front matter value", "---\ntemperature: 3\n---\nCiao", {}, "`temperature`"],
    ["an empty variable", "Ciao {{nome}} e {{cognome}}", { nome: "Ada" }, "«cognome»"],
    ["nothing but front matter", "---\nmodel: claude-opus-4-7\n---\n", {}, "front matter"],
  ])("%s stops the run before any request, saying why", async (_name, text, values, named) => {
    const { controller, host, toasts } = prepared({ text, values });
    await controller.onRunPrompt();
    expect(host.log).not.toContain("run_prompt");
    expect(toasts.at(-1)).toContain(named);
  });

  it("Ripeti sends the entry's prompt and settings again; a cut prompt is refused", async () => {
    const { controller, host, toasts } = prepared({ text: "altro" });
    const entry: ExecutionRecord = {
      id: "old",
      model: "claude-haiku-4-5-20251001",
      prompt: "Prompt salvato",
      response: "",
      startedAt: 1,
      settings: { maxTokens: 300, temperature: 0, system: "" },
    };
    await controller.onRepeat(entry);
    expect(host.runs.get("n-1")!.args).toMatchObject({
      model: "claude-haiku-4-5-20251001",
      prompt: "Prompt salvato",
      options: { maxTokens: 300, temperature: 0 },
    });
    await controller.onRepeat({ ...entry, promptCut: true });
    expect(host.runs.size).toBe(1);
    expect(toasts.at(-1)).toContain("troppo lungo");
  });

  it("keeps only the opening of a very long prompt, marked as cut", async () => {
    const long = "x".repeat(HISTORY_PROMPT_LIMIT + 10);
    const { controller, host, app } = prepared({ text: long });
    await controller.onRunPrompt();
    expect(host.runs.get("n-1")!.args.prompt).toBe(long);
    host.done("n-1");
    await flush();
    expect(app.history[0].prompt).toHaveLength(HISTORY_PROMPT_LIMIT);
    expect(app.history[0].promptCut).toBe(true);
  });
});

describe("a conversation", () => {
  it("a follow-up sends every turn in order and the conversation stays one history entry", async () => {
    const { controller, host, app, runArgs, state } = setup({ text: "Spiega la ricorsione." });
    await controller.onRunPrompt();
    host.delta("run-1", "Una funzione che chiama se stessa.");
    host.done("run-1");
    await flush();
    await controller.onReply("Un esempio?");
    expect(runArgs("run-2")).toMatchObject({
      messages: [
        { role: "user", content: "Spiega la ricorsione." },
        { role: "assistant", content: "Una funzione che chiama se stessa." },
        { role: "user", content: "Un esempio?" },
      ],
    });
    expect(runArgs("run-2")).not.toHaveProperty("prompt");
    expect(state()).toMatchObject({ status: "running", turns: [{ role: "user" }, { role: "assistant" }, { role: "user", content: "Un esempio?" }] });
    host.delta("run-2", "fatt(n)");
    host.done("run-2");
    await flush();
    expect(app.history).toHaveLength(1);
    expect(app.history[0]).toMatchObject({
      id: "run-1",
      prompt: "Spiega la ricorsione.",
      response: "fatt(n)",
      turns: [
        { role: "user", content: "Spiega la ricorsione." },
        { role: "assistant", content: "Una funzione che chiama se stessa." },
        { role: "user", content: "Un esempio?" },
        { role: "assistant", content: "fatt(n)" },
      ],
    });
    controller.onNewConversation();
    expect(state()).toEqual({ status: "idle" });
    await controller.onReply("ignorata");
    expect(host.runs.size).toBe(2);
  });

  it("Continua sends the cut answer as the last assistant turn, without trailing blanks, and appends what follows", async () => {
    const { controller, host, app, runArgs, frames, state } = setup({ text: "Scrivi molto." });
    await controller.onRunPrompt();
    host.delta("run-1", "Prima parte \n");
    host.done("run-1", { inputTokens: 5, outputTokens: 4096, durationMs: 10, stopReason: "max_tokens" });
    await flush();
    await controller.onContinue();
    expect(runArgs("run-2")).toMatchObject({
      messages: [
        { role: "user", content: "Scrivi molto." },
        { role: "assistant", content: "Prima parte" },
      ],
    });
    host.delta("run-2", " e seconda.");
    frames.tick();
    expect(state()).toMatchObject({ status: "running", response: "Prima parte e seconda." });
    host.done("run-2");
    await flush();
    expect(app.history).toHaveLength(1);
    expect(app.history[0].turns).toEqual([
      { role: "user", content: "Scrivi molto." },
      { role: "assistant", content: "Prima parte e seconda." },
    ]);
  });

  it("a note written as a conversation runs as its turns", async () => {
    const text = "## Utente\n\nCiao\n\n## Assistente\n\nSalve!\n\n## Utente\n\nCome stai?\n";
    const { host, app } = setup({ text });
    const controller = createRunController(
      {
        getText: () => text,
        getSettings: () => baseSettings,
        setRunnerState: () => {},
        setHistory: (update) => {
          app.history = update(app.history);
        },
        setViewedHistoryId: () => {},
        showRunner: () => {},
        openSettings: () => {},
        showToast: () => {},
        prepareRun: (t) => {
          const p = prepareNoteRun(t, baseSettings, {});
          if ("error" in p) return p;
          return { ...p, description: { notePath: null, settings: p.settings, variables: {} } };
        },
      },
      { client: createRunnerClient(host), frames: new ManualFrames(), makeId: () => "c-1" },
    );
    await controller.onRunPrompt();
    expect(host.runs.get("c-1")!.args.messages).toEqual([
      { role: "user", content: "Ciao" },
      { role: "assistant", content: "Salve!" },
      { role: "user", content: "Come stai?" },
    ]);
  });
});

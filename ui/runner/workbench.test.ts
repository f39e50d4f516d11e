import { describe, expect, it } from "vitest";
import { createRunnerClient } from "./client";
import { FakeHost, flush } from "./fakeHost";
import type { FrameScheduler } from "./runController";
import { RunStore, type RunRequest } from "./runStore";
import type { ExecutionRecord } from "./types";
import { createWorkbench, MAX_PARALLEL_RUNS } from "./workbench";

class ManualFrames implements FrameScheduler {
  private pending: (() => void)[] = [];
  request(callback: () => void) {
    this.pending.push(callback);
    return this.pending.length;
  }
  cancel() {
    this.pending = [];
  }
  tick() {
    const due = this.pending;
    this.pending = [];
    for (const f of due) f();
  }
}

const settings = { model: "claude-sonnet-4-6", maxTokens: 1000, temperature: 0.5, systemPrompt: "Sii breve" };

function request(label: string, extra: Partial<RunRequest> = {}): RunRequest {
  return { label, prompt: "Ciao " + label, settings, variables: { nome: label }, notePath: "/v/nota.md", ...extra };
}

function setup() {
  const host = new FakeHost();
  const store = new RunStore();
  const frames = new ManualFrames();
  const history: ExecutionRecord[] = [];
  let ids = 0;
  const bench = createWorkbench({
    client: createRunnerClient(host),
    store,
    addHistory: (r) => history.unshift(r),
    frames,
    now: () => 1000,
    makeId: () => `id-${++ids}`,
  });
  const started = () => [...host.runs.keys()];
  return { host, store, frames, history, bench, started };
}

describe("groups of runs", () => {
  it(`runs at most ${MAX_PARALLEL_RUNS} cases at a time and starts the next as one ends`, async () => {
    const { host, store, bench, started, history } = setup();
    const group = bench.startGroup("cases", ["1", "2", "3", "4", "5"].map((n) => request("Caso " + n, { caseId: "c" + n })));
    await flush();
    const runIds = store.group("cases")!.runIds;
    expect(runIds).toHaveLength(5);
    expect(started()).toEqual(runIds.slice(0, 3));
    expect(store.run(runIds[3])!.status).toBe("waiting");
    host.done(runIds[1]);
    await flush();
    expect(started()).toEqual([...runIds.slice(0, 3), runIds[3]]);
    expect(history[0]).toMatchObject({
      id: runIds[1],
      prompt: "Ciao Caso 2",
      notePath: "/v/nota.md",
      settings: { maxTokens: 1000, temperature: 0.5, system: "Sii breve" },
      variables: { nome: "Caso 2" },
      group: { id: group, kind: "cases", label: "Caso 2" },
    });
    expect(host.runs.get(runIds[0])!.args).toMatchObject({ model: "claude-sonnet-4-6", options: { system: "Sii breve", maxTokens: 1000, temperature: 0.5 } });
  });

  it("streams each run into its own entry and tells only that run's subscribers", async () => {
    const { host, store, frames, bench } = setup();
    bench.startGroup("compare", [request("A"), request("B")]);
    await flush();
    const [a, b] = store.group("compare")!.runIds;
    const heard = { a: 0, b: 0 };
    store.subscribeRun(a, () => heard.a++);
    store.subscribeRun(b, () => heard.b++);
    host.delta(a, "uno ");
    host.delta(a, "due");
    frames.tick();
    expect(store.run(a)!.response).toBe("uno due");
    expect(heard).toEqual({ a: 1, b: 0 });
    host.delta(b, "tre");
    host.done(a);
    await flush();
    frames.tick();
    expect(store.run(a)).toMatchObject({ status: "done", response: "uno due" });
    expect(store.run(b)).toMatchObject({ status: "running", response: "tre" });
  });

  it("stopping one run leaves the others streaming to their end", async () => {
    const { host, store, frames, bench, history } = setup();
    bench.startGroup("compare", [request("A"), request("B")]);
    await flush();
    const [a, b] = store.group("compare")!.runIds;
    host.delta(a, "parziale");
    bench.stopRun(a);
    expect(host.cancelled).toEqual([a]);
    expect(store.run(a)).toMatchObject({ status: "done", stopped: true, response: "parziale" });
    expect(host.channelOpen(a)).toBe(false);
    host.delta(b, "intero");
    host.done(b);
    await flush();
    frames.tick();
    expect(store.run(b)).toMatchObject({ status: "done", response: "intero", stats: { outputTokens: 20 } });
    expect(history.map((r) => [r.id, r.stopped === true])).toEqual([
      [b, false],
      [a, true],
    ]);
  });

  it("a new group of a kind stops the last one's runs; a rerun takes the old run's place", async () => {
    const { host, store, bench } = setup();
    bench.startGroup("compare", [request("A"), request("B")]);
    await flush();
    const [a, b] = store.group("compare")!.runIds;
    await host.fail(a, "Errore server provider (500).");
    bench.rerun(a);
    await flush();
    const [a2, b2] = store.group("compare")!.runIds;
    expect(b2).toBe(b);
    expect(a2).not.toBe(a);
    expect(host.runs.get(a2)!.args.prompt).toBe("Ciao A");
    bench.startGroup("compare", [request("C")]);
    expect(host.cancelled).toEqual([a2, b]);
    expect(store.run(a)).toBeUndefined();
  });

  it("a failure keeps the part of the answer that had arrived", async () => {
    const { host, store, bench, history } = setup();
    bench.startGroup("cases", [request("Caso 1", { caseId: "c1" })]);
    await flush();
    const [id] = store.group("cases")!.runIds;
    host.delta(id, "metà ");
    await host.fail(id, "Connessione interrotta: timeout");
    expect(store.run(id)).toMatchObject({ status: "error", response: "metà ", errorMessage: "Connessione interrotta: timeout" });
    expect(history).toHaveLength(1);
  });
});

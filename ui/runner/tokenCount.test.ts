import { describe, expect, it } from "vitest";
import { createRunnerClient } from "./client";
import { FakeHost, flush } from "./fakeHost";
import { COUNT_QUIET_MS, createTokenCounter, type Timers, type TokenCount } from "./tokenCount";

class ManualTimers implements Timers {
  pending = new Map<number, { callback: () => void; ms: number }>();
  private next = 1;
  set(callback: () => void, ms: number) {
    const id = this.next++;
    this.pending.set(id, { callback, ms });
    return id;
  }
  clear(handle: unknown) {
    this.pending.delete(handle as number);
  }
  fire() {
    const due = [...this.pending.values()];
    this.pending.clear();
    for (const t of due) t.callback();
  }
}

const settings = { model: "claude-opus-4-7", maxTokens: 2000, temperature: 0.3, systemPrompt: "Breve" };

function setup() {
  const host = new FakeHost();
  const timers = new ManualTimers();
  const seen: TokenCount[] = [];
  const counter = createTokenCounter(createRunnerClient(host), (c) => seen.push(c), timers);
  return { host, timers, seen, counter };
}

describe("the token count before a run", () => {
  it("asks once after a second of quiet, whatever was typed meanwhile, with what the run would send", async () => {
    const { host, timers, seen, counter } = setup();
    counter.update({ prompt: "uno", settings });
    counter.update({ prompt: "uno due", settings });
    counter.update({ prompt: "uno due tre", settings });
    expect(host.counts).toEqual([]);
    expect([...timers.pending.values()].map((t) => t.ms)).toEqual([COUNT_QUIET_MS]);
    host.countAnswer = 321;
    timers.fire();
    await flush();
    expect(host.counts).toEqual([
      { provider: "anthropic", model: "claude-opus-4-7", prompt: "uno due tre", options: { system: "Breve", maxTokens: 2000, temperature: 0.3 } },
    ]);
    expect(seen.at(-1)).toEqual({ kind: "exact", inputTokens: 321, settings });
    // The same request again is known: no second call.
    counter.update({ prompt: "altro", settings });
    counter.update({ prompt: "uno due tre", settings });
    expect(seen.at(-1)).toEqual({ kind: "exact", inputTokens: 321, settings });
    timers.fire();
    await flush();
    expect(host.counts).toHaveLength(1);
  });

  it("a failed count falls back to the estimate and says why", async () => {
    const { host, timers, seen, counter } = setup();
    host.countAnswer = { error: "Errore server provider (500)." };
    counter.update({ prompt: "x".repeat(35), settings });
    timers.fire();
    await flush();
    expect(seen.at(-1)).toEqual({ kind: "estimate", estimate: 10, settings, reason: "conteggio esatto non riuscito: Errore server provider (500)." });
  });

  it("without a stored key nothing is asked and nothing is shown", async () => {
    const { host, timers, seen, counter } = setup();
    host.hasKey = false;
    counter.update({ prompt: "ciao", settings });
    timers.fire();
    await flush();
    expect(host.counts).toEqual([]);
    expect(seen.at(-1)).toEqual({ kind: "none" });
  });

  it("an answer that arrives after the note changed is not shown", async () => {
    const { timers, seen, counter } = setup();
    counter.update({ prompt: "prima", settings });
    timers.fire();
    counter.update({ prompt: "dopo", settings });
    await flush();
    expect(seen.at(-1)).toMatchObject({ kind: "counting" });
    expect(seen.some((c) => c.kind === "exact")).toBe(false);
  });
});

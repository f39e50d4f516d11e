import { describe, expect, it } from "vitest";
import {
  elapsedMs,
  formatClock,
  formatElapsed,
  formatTokens,
  historyItemTitle,
  isNearBottom,
  selectView,
} from "./runnerView";
import type { ExecutionRecord, RunnerState } from "./types";

const stats = { inputTokens: 1, outputTokens: 2, durationMs: 3400, stopReason: "end_turn" };
const ok: ExecutionRecord = { id: "a", model: "m-ok", prompt: "p", response: "risposta", stats, startedAt: 100 };
const failed: ExecutionRecord = { id: "b", model: "m-err", prompt: "p", response: "parziale", errorMessage: "boom", startedAt: 200 };
const running: RunnerState = { status: "running", executionId: "x", model: "m-live", response: "in corso", startedAt: 300 };

describe("what the runner shows", () => {
  it.each([
    ["idle, nothing viewed", { status: "idle" } as RunnerState, null, { kind: "idle" }],
    ["running", running, null, { kind: "running", response: "in corso", model: "m-live", startedAt: 300 }],
    ["done", { status: "done", execution: ok } as RunnerState, null, { kind: "done", response: "risposta", model: "m-ok", stats }],
    ["error", { status: "error", execution: failed } as RunnerState, null, { kind: "error", errorMessage: "boom", response: "parziale" }],
    ["a failed entry viewed over a live run", running, failed, { kind: "error", model: "m-err", startedAt: 200 }],
    ["a good entry viewed while idle", { status: "idle" } as RunnerState, ok, { kind: "done", model: "m-ok" }],
  ])("%s", (_name, state, viewing, expected) => {
    expect(selectView(state, viewing)).toMatchObject(expected);
  });

  it.each([
    ["running counts from the start", "running", 1000, undefined, 4400, "3.4s"],
    ["done uses the host's duration", "done", 1000, stats, 999_999, "3.4s"],
    ["a viewed failure counts to the panel clock", "error", 1000, undefined, 3_601_000, "3600s"],
    ["one decimal just below ten seconds", "running", 0, undefined, 9_940, "9.9s"],
    ["whole seconds from ten seconds", "running", 0, undefined, 12_400, "12s"],
    ["a clock behind the start shows zero", "running", 5000, undefined, 4000, "0.0s"],
  ] as const)("elapsed: %s", (_name, kind, startedAt, s, now, shown) => {
    expect(formatElapsed(elapsedMs(kind, startedAt, s, now))).toBe(shown);
  });

  it.each([
    [0, "0"],
    [12_345, "12.345"],
    [1_234_567, "1.234.567"],
  ])("token count %i is grouped the Italian way: %s", (n, shown) => {
    expect(formatTokens(n)).toBe(shown);
  });

  it("writes start times as two-digit hours and minutes", () => {
    expect(formatClock(new Date(2025, 2, 4, 9, 5).getTime())).toBe("09:05");
    expect(formatClock(new Date(2025, 2, 4, 14, 30).getTime())).toBe("14:30");
  });

  it.each([
    [{ prompt: "Riassumi questo testo\nsecondo rigo" }, "Riassumi questo testo"],
    [{ prompt: "x".repeat(60) }, "x".repeat(40)],
    [{ prompt: "😀".repeat(45) }, "😀".repeat(40)],
    [{ prompt: "\ncorpo" }, "(prompt vuoto)"],
    [{ prompt: "Ciao", errorMessage: "Rate limit" }, "⊘ Ciao"],
    [{ prompt: "", errorMessage: "x" }, "⊘ (prompt vuoto)"],
  ])("history title of %j is %j", (fields, title) => {
    expect(historyItemTitle({ id: "i", model: "m", response: "", startedAt: 0, ...fields })).toBe(title);
  });

  it.each([
    [1000, 400, 600, true],
    [1000, 400, 561, true],
    [1000, 400, 560, false],
    [1000, 400, 0, false],
    [300, 400, 0, true],
  ])("scrollHeight %i, clientHeight %i, scrollTop %i: following is %s", (scrollHeight, clientHeight, scrollTop, near) => {
    expect(isNearBottom({ scrollHeight, clientHeight, scrollTop })).toBe(near);
  });
});

import { describe, expect, it } from "vitest";
import type { FromWorker } from "./previewProtocol";
import { PreviewWorkerCore } from "./previewWorkerCore";

/** A worker core on a clock the test moves, where each update costs `costMs`. */
function slowWorker(costMs: number) {
  let clock = 0;
  const timers: { at: number; run: () => void }[] = [];
  const updates: Extract<FromWorker, { type: "update" }>[] = [];
  const core = new PreviewWorkerCore(
    (message) => {
      clock += costMs;
      if (message.type === "update") updates.push(message);
    },
    (run, delayMs) => timers.push({ at: clock + delayMs, run }),
    () => clock,
  );
  /** Moves the clock to `time`, running what falls due on the way. */
  const advance = (time: number) => {
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const next = timers[0];
      if (!next || next.at > time) break;
      timers.shift();
      clock = Math.max(clock, next.at);
      next.run();
    }
    clock = Math.max(clock, time);
  };
  return { core, updates, advance, now: () => clock };
}

describe("the preview worker while the user types", () => {
  it("folds the keys typed during a slow update's rest into one update, and answers at once after a pause", () => {
    const { core, updates, advance, now } = slowWorker(40);
    core.receive({ type: "reset", version: 1, text: "Testo.\n" });
    advance(0);
    expect(updates.map((u) => u.version)).toEqual([1]);

    // Keys every 30 ms: the update of each takes 40 ms, then rests 80 ms.
    let text = "Testo.";
    for (let version = 2; version <= 6; version++) {
      core.receive({ type: "edit", version, edits: [[text.length, text.length, "x"]] });
      text += "x";
      advance(now() + 30);
    }
    advance(now() + 500);
    const typed = updates.slice(1).map((u) => u.version);
    expect(typed.length).toBeLessThan(5);
    expect(typed[typed.length - 1]).toBe(6);

    // After the pause the next key is rendered without waiting.
    const before = updates.length;
    core.receive({ type: "edit", version: 7, edits: [[0, 0, "y"]] });
    advance(now());
    expect(updates.length).toBe(before + 1);
    expect(updates[updates.length - 1].version).toBe(7);
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import { delayToNextBeat, onNextBeat } from "./beat";

afterEach(() => {
  vi.useRealTimers();
});

describe("the runner's beat", () => {
  it.each([
    [1_000, 100],
    [1_001, 99],
    [1_099, 1],
    [1_250, 50],
  ])("from %i the next beat is %i ms away", (now, delay) => {
    expect(delayToNextBeat(now, 100)).toBe(delay);
  });

  it("draws everything due on one beat in the same frame, and a cancelled callback never", () => {
    vi.useFakeTimers();
    vi.setSystemTime(10_030);
    const frames: number[] = [];
    const seen: string[] = [];
    const frameOf = (name: string) => () => {
      seen.push(name);
      frames.push(Date.now());
    };
    onNextBeat(frameOf("testo"));
    vi.advanceTimersByTime(40);
    onNextBeat(frameOf("orologio"));
    const cancel = onNextBeat(frameOf("annullato"));
    cancel();
    vi.advanceTimersByTime(29);
    expect(seen).toEqual([]);
    vi.advanceTimersByTime(60);
    expect(seen).toEqual(["testo", "orologio"]);
    // Both ran in the one frame that followed the beat at 10 100.
    expect(new Set(frames).size).toBe(1);
    expect(frames[0]).toBeGreaterThanOrEqual(10_100);
    expect(frames[0]).toBeLessThan(10_100 + 40);
  });
});

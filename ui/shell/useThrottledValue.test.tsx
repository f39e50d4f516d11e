// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { previewPace, useThrottledValue } from "./useThrottledValue";

function Probe({ value, interval, seen, atPauses }: { value: string; interval: number; seen: string[]; atPauses?: boolean }) {
  seen.push(useThrottledValue(value, interval, atPauses));
  return null;
}

describe("useThrottledValue", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("follows a steady stream of changes every interval, always with the latest value", () => {
    const seen: string[] = [];
    const { rerender } = render(<Probe value="a" interval={100} seen={seen} />);
    // A key every 40 ms: a debounce would show nothing until the stream stops.
    for (const [i, v] of ["ab", "abc", "abcd", "abcde", "abcdef"].entries()) {
      act(() => vi.advanceTimersByTime(40));
      rerender(<Probe value={v} interval={100} seen={seen} />);
      if (i === 3) expect(seen.at(-1)).not.toBe("a");
    }
    act(() => vi.advanceTimersByTime(100));
    expect(seen.at(-1)).toBe("abcdef");
    // The values shown in between were real intermediate states, in order.
    const distinct = [...new Set(seen)];
    expect(distinct.length).toBeGreaterThan(2);
    expect(distinct).toEqual([...distinct].sort((x, y) => x.length - y.length));
  });

  it("shows an unchanged value at once and settles on the last one", () => {
    const seen: string[] = [];
    const { rerender } = render(<Probe value="x" interval={100} seen={seen} />);
    expect(seen).toEqual(["x"]);
    rerender(<Probe value="y" interval={100} seen={seen} />);
    expect(seen.at(-1)).toBe("x");
    act(() => vi.advanceTimersByTime(99));
    expect(seen.at(-1)).toBe("x");
    act(() => vi.advanceTimersByTime(1));
    expect(seen.at(-1)).toBe("y");
  });

  it("at pauses, waits until the value stops changing", () => {
    const seen: string[] = [];
    const { rerender } = render(<Probe value="a" interval={100} atPauses seen={seen} />);
    for (const v of ["ab", "abc", "abcd", "abcde"]) {
      act(() => vi.advanceTimersByTime(60));
      rerender(<Probe value={v} interval={100} atPauses seen={seen} />);
    }
    expect(new Set(seen)).toEqual(new Set(["a"]));
    act(() => vi.advanceTimersByTime(100));
    expect(seen.at(-1)).toBe("abcde");
  });

  it.each([
    [0, { intervalMs: 50, atPauses: false }],
    [10_000, { intervalMs: 50, atPauses: false }],
    [100_000, { intervalMs: 100, atPauses: false }],
    [200_000, { intervalMs: 200, atPauses: false }],
    [200_001, { intervalMs: 1000, atPauses: true }],
  ])("a note of %i characters is followed with %o", (length, pace) => {
    expect(previewPace(length)).toEqual(pace);
  });
});

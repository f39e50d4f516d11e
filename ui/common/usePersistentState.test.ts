// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePersistentState } from "./usePersistentState";

describe("usePersistentState", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it.each([
    { behaviour: "a stored value wins over the default", stored: '"preview"', fallback: "split", expected: "preview" },
    { behaviour: "no stored value gives the default", stored: null, fallback: "split", expected: "split" },
    { behaviour: "unparsable JSON gives the default", stored: "{oops", fallback: "split", expected: "split" },
    { behaviour: "a stored value is used as stored, even outside the allowed set", stored: '"bogus"', fallback: "split", expected: "bogus" },
    { behaviour: "null is a real stored value", stored: "null", fallback: "/vault", expected: null },
  ])("$behaviour", ({ stored, fallback, expected }) => {
    if (stored !== null) localStorage.setItem("fol:test", stored);
    const { result } = renderHook(() => usePersistentState<string | null>("fol:test", fallback));
    expect(result.current[0]).toBe(expected);
  });

  it("writes the default after the first render and every change after that", () => {
    const { result } = renderHook(() => usePersistentState("fol:maxTokens", 4096));
    expect(localStorage.getItem("fol:maxTokens")).toBe("4096");
    act(() => result.current[1]((n) => n + 256));
    expect(result.current[0]).toBe(4352);
    expect(localStorage.getItem("fol:maxTokens")).toBe("4352");
  });

  it("keeps working in memory when storage refuses to read or write", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    const { result } = renderHook(() => usePersistentState("fol:view", "split"));
    expect(result.current[0]).toBe("split");
    act(() => result.current[1]("editor"));
    expect(result.current[0]).toBe("editor");
  });
});

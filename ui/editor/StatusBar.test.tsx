// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "./documentStore";
import { Profiler, type ReactNode } from "react";
import { StatusBar } from "./StatusBar";
import { formatClock, formatItalianInteger, saveState } from "./statusBar";

afterEach(cleanup);

describe("save state", () => {
  const at = new Date(2024, 5, 1, 4, 5, 9).getTime();
  it.each([
    { filePath: null, hasUnsaved: true, savedAt: at, label: "nessun file", dot: "bg-zinc-500" },
    { filePath: "/v/a.md", hasUnsaved: true, savedAt: at, label: "modifiche non salvate", dot: "bg-amber-500" },
    { filePath: "/v/a.md", hasUnsaved: false, savedAt: at, label: "salvato 04:05:09", dot: "bg-emerald-500" },
    { filePath: "/v/a.md", hasUnsaved: false, savedAt: null, label: "pronto", dot: "bg-emerald-500" },
  ])("$label", ({ filePath, hasUnsaved, savedAt, label, dot }) => {
    const state = saveState(filePath, hasUnsaved, savedAt);
    expect(state.label).toBe(label);
    expect(state.dotClass).toBe(`size-1.5 rounded-full ${dot}`);
  });
});

describe("Italian figures", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [2000, "2.000"],
    [12345, "12.345"],
    [1234567, "1.234.567"],
  ])("%d → %s", (n, text) => {
    expect(formatItalianInteger(n)).toBe(text);
  });

  it("shows afternoon times with 24 hours", () => {
    expect(formatClock(new Date(2024, 0, 1, 14, 5, 9).getTime())).toBe("14:05:09");
  });
});

describe("StatusBar", () => {
  it("shows the figures of the text and the save state", () => {
    const store = new DocumentStore("x".repeat(7000));
    const { container } = render(<StatusBar store={store} savedAt={null} hasUnsaved={false} filePath="/v/a.md" />);
    expect(container.firstElementChild!.getAttribute("data-export-hide")).toBe("true");
    expect(container.textContent).toBe("1 parole7000 car.1 righe~2.000 token1 min letturapronto");
    expect(screen.getByTitle("Stima approssimativa per LLM").textContent).toBe("~2.000 token");
  });

  it("follows typing a moment later, once for a burst of keys", () => {
    vi.useFakeTimers();
    try {
      const store = new DocumentStore("uno");
      let renders = 0;
      const { container } = render(
        <Counted onRender={() => renders++}>
          <StatusBar store={store} savedAt={null} hasUnsaved={false} filePath={null} />
        </Counted>,
      );
      const before = renders;
      for (const text of ["uno ", "uno d", "uno du", "uno due"]) act(() => store.replace(text));
      expect(container.textContent).toContain("1 parole3 car.");
      act(() => void vi.advanceTimersByTime(100));
      expect(container.textContent).toContain("2 parole7 car.");
      expect(renders - before).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

/** Counts the renders of what it wraps. */
function Counted({ onRender, children }: { onRender: () => void; children: ReactNode }) {
  return (
    <Profiler id="counted" onRender={onRender}>
      {children}
    </Profiler>
  );
}

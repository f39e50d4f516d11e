// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { RunnerPanel, type RunnerPanelProps } from "./RunnerPanel";
import type { ExecutionRecord, RunnerState } from "./types";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const T0 = new Date(2025, 5, 3, 14, 5, 0).getTime();
const stats = { inputTokens: 12_345, outputTokens: 678, durationMs: 2_480, stopReason: "end_turn" };
const done: ExecutionRecord = {
  id: "r1",
  model: "claude-sonnet-4-6",
  prompt: "Scrivi un haiku sull'autunno\ncon rime",
  response: "Foglie che cadono",
  stats,
  startedAt: T0,
};
const failed: ExecutionRecord = {
  id: "r2",
  model: "claude-3-vecchio",
  prompt: "",
  response: "metà",
  errorMessage: "Rate limit raggiunto: riprova fra qualche secondo\n  dettaglio",
  startedAt: T0 + 60_000,
};

function Markdown({ source }: { source: string }) {
  return <div data-testid="markdown">{source}</div>;
}

function setup(overrides: Partial<RunnerPanelProps> = {}) {
  const props: RunnerPanelProps = {
    state: { status: "idle" },
    history: [],
    viewing: null,
    onSelectHistory: vi.fn(),
    onCopy: vi.fn(),
    onReplaceDocument: vi.fn(),
    onInsertBelow: vi.fn(),
    onRetry: vi.fn(),
    onStop: vi.fn(),
    Markdown,
    ...overrides,
  };
  const view = render(<RunnerPanel {...props} />);
  const update = (more: Partial<RunnerPanelProps>) => {
    Object.assign(props, more);
    view.rerender(<RunnerPanel {...props} />);
  };
  return { props, update, ...view };
}

const running = (response: string, startedAt = T0): RunnerState => ({
  status: "running",
  executionId: "live",
  model: "claude-opus-4-7",
  response,
  startedAt,
});

describe("runner panel", () => {
  it("invites a first run when idle", () => {
    const { container } = setup();
    expect(screen.getByText("Nessuna esecuzione in corso")).toBeTruthy();
    expect(container.textContent).toContain("Scrivi un prompt nell'editor, poi premi ⌃R oppure clicca  nell'header.");
    expect(screen.queryByTitle("Cronologia esecuzioni")).toBeNull();
    expect(container.querySelector("aside")?.getAttribute("data-export-hide")).toBe("true");
  });

  it("shows a running execution with its model, a ticking clock and a stop button", () => {
    vi.useFakeTimers();
    vi.setSystemTime(T0 + 3_400);
    const { props } = setup({ state: running("Prima riga") });
    expect(screen.getByText("Claude Opus 4.7")).toBeTruthy();
    expect(screen.getByTestId("runner-elapsed").textContent).toBe("3.4s");
    expect(screen.getByTestId("markdown").textContent).toBe("Prima riga");
    act(() => vi.advanceTimersByTime(9_000));
    expect(screen.getByTestId("runner-elapsed").textContent).toBe("12s");
    fireEvent.click(screen.getByTitle("Interrompi (Esc)"));
    expect(props.onStop).toHaveBeenCalledOnce();
    expect(document.querySelector('[data-mark="running"]')).toBeTruthy();
  });

  it("ticks the clock without re-rendering the answer", () => {
    vi.useFakeTimers();
    vi.setSystemTime(T0);
    let renders = 0;
    const Counting = ({ source }: { source: string }) => {
      renders++;
      return <div>{source}</div>;
    };
    setup({ state: running("testo lungo"), Markdown: Counting });
    const before = renders;
    // The tick lands in the first frame after the beat.
    act(() => vi.advanceTimersByTime(1_050));
    expect(screen.getByTestId("runner-elapsed").textContent).toBe("1.0s");
    expect(renders).toBe(before);
  });

  it.each([
    ["done", { status: "done", execution: done } as RunnerState, "Claude Sonnet 4.6", "2.5s", "done"],
    ["error with an unknown model", { status: "error", execution: failed } as RunnerState, "claude-3-vecchio", "", "error"],
  ])("status line of a %s execution", (_name, state, shownModel, elapsed, mark) => {
    vi.useFakeTimers();
    vi.setSystemTime(T0 + 100_000);
    setup({ state });
    expect(screen.getByText(shownModel)).toBeTruthy();
    // A failure has no duration: it counts from its start to the panel clock.
    expect(screen.getByTestId("runner-elapsed").textContent).toBe(elapsed || "40s");
    expect(document.querySelector(`[data-mark="${mark}"]`)).toBeTruthy();
    expect(screen.queryByTitle("Interrompi (Esc)")).toBeNull();
  });

  it("sums up a finished run with Italian digit grouping and its cost in emerald", () => {
    setup({ state: { status: "done", execution: done } });
    const line = screen.getByTestId("runner-stats");
    expect(line.textContent).toBe("12.345 tok in·678 tok out·2.5s$0.0472");
    const cost = screen.getByTestId("runner-cost");
    expect(cost.className).toContain("text-emerald-400");
  });

  it("shows a failure verbatim under the part of the answer that had arrived, with only a retry button", () => {
    const { props } = setup({ state: { status: "error", execution: failed } });
    expect(screen.getByText("Errore esecuzione")).toBeTruthy();
    const pre = screen.getByTestId("runner-error");
    expect(pre.textContent).toBe(failed.errorMessage);
    expect(screen.queryByText("Copia")).toBeNull();
    expect(screen.getByTestId("markdown").textContent).toBe("metà");
    expect(screen.getByText("Risposta interrotta dall'errore.")).toBeTruthy();
    fireEvent.click(screen.getByText("Riprova"));
    expect(props.onRetry).toHaveBeenCalledOnce();
  });

  it.each([
    ["running with text", running("parziale"), { copy: true, insert: false, replace: false }],
    ["running without text", running(""), { copy: false, insert: false, replace: false }],
    ["done", { status: "done", execution: done } as RunnerState, { copy: true, insert: true, replace: true }],
    ["done with an empty answer", { status: "done", execution: { ...done, response: "" } } as RunnerState, { copy: false, insert: false, replace: false }],
  ])("actions while %s", (_name, state, enabled) => {
    setup({ state });
    const isEnabled = (title: string) => !(screen.getByTitle(title) as HTMLButtonElement).disabled;
    expect(isEnabled("Copia la risposta negli appunti")).toBe(enabled.copy);
    expect(isEnabled("Inserisce la risposta nell'editor, al cursore")).toBe(enabled.insert);
    expect(isEnabled("Sostituisce tutto il documento con la risposta")).toBe(enabled.replace);
    expect(screen.queryByTestId("runner-stats") !== null).toBe(state.status === "done");
  });

  it("hands the answer to insert and replace", () => {
    const { props } = setup({ state: { status: "done", execution: done } });
    fireEvent.click(screen.getByText("Inserisci sotto"));
    fireEvent.click(screen.getByText("Sostituisci doc"));
    expect(props.onInsertBelow).toHaveBeenCalledWith("Foglie che cadono");
    expect(props.onReplaceDocument).toHaveBeenCalledWith("Foglie che cadono");
  });

  it("copies the answer and says so for a moment", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    const { props } = setup({ state: { status: "done", execution: done } });
    await act(async () => fireEvent.click(screen.getByText("Copia")));
    expect(writeText).toHaveBeenCalledWith("Foglie che cadono");
    expect(props.onCopy).toHaveBeenCalledOnce();
    expect(screen.getByText("Copiato")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1_499));
    expect(screen.getByText("Copiato")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText("Copia")).toBeTruthy();
  });

  it.each([
    ["a refused write", { clipboard: { writeText: () => Promise.reject(new Error("negato")) } }],
    ["no clipboard", {}],
  ])("a failed copy is silent and confirms nothing (%s)", async (_name, nav) => {
    vi.stubGlobal("navigator", nav);
    const { props } = setup({ state: { status: "done", execution: done } });
    await act(async () => fireEvent.click(screen.getByText("Copia")));
    expect(props.onCopy).not.toHaveBeenCalled();
    expect(screen.getByText("Copia")).toBeTruthy();
  });
});

describe("history menu", () => {
  it("lists the current run and every record, and picks one", () => {
    const { props } = setup({ state: running("live"), history: [failed, done] });
    const toggle = screen.getByTitle("Cronologia esecuzioni");
    expect(toggle.className).not.toContain("text-emerald-400");
    fireEvent.click(toggle);
    const items = within(screen.getByRole("menu")).getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual([
      "▸ Esecuzione corrente",
      "⊘ (prompt vuoto)claude-3-vecchio · 14:06",
      "Scrivi un haiku sull'autunnoClaude Sonnet 4.6 · 14:05",
    ]);
    expect(items[0].className).toContain("text-emerald-300");
    fireEvent.click(items[2]);
    expect(props.onSelectHistory).toHaveBeenCalledWith("r1");
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("shows a viewed record over the live run and returns to the live run", () => {
    const { props, update } = setup({ state: running("flusso live"), history: [done], viewing: done });
    expect(screen.getByTestId("markdown").textContent).toBe("Foglie che cadono");
    const toggle = screen.getByTitle("Cronologia esecuzioni");
    expect(toggle.className).toContain("text-emerald-400");
    fireEvent.click(toggle);
    const items = screen.getAllByRole("menuitem");
    expect(items[1].className).toContain("bg-emerald-500/10");
    fireEvent.click(screen.getByText("▸ Esecuzione corrente"));
    expect(props.onSelectHistory).toHaveBeenCalledWith(null);
    update({ viewing: null });
    expect(screen.getByTestId("markdown").textContent).toBe("flusso live");
  });

  it("closes on a press outside it", () => {
    setup({ history: [done] });
    fireEvent.click(screen.getByTitle("Cronologia esecuzioni"));
    fireEvent.mouseDown(screen.getByRole("menu"));
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("following the stream", () => {
  /** Gives the body a layout: jsdom has none. */
  function fakeLayout(el: HTMLElement, clientHeight: number) {
    let scrollTop = 0;
    let scrollHeight = clientHeight;
    Object.defineProperty(el, "clientHeight", { configurable: true, get: () => clientHeight });
    Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => scrollHeight });
    Object.defineProperty(el, "scrollTop", {
      configurable: true,
      get: () => scrollTop,
      set: (v: number) => {
        scrollTop = Math.max(0, Math.min(v, scrollHeight - clientHeight));
      },
    });
    return {
      grow: (h: number) => (scrollHeight = h),
      userScroll: (top: number) => {
        scrollTop = top;
        fireEvent.scroll(el);
      },
      get top() {
        return scrollTop;
      },
    };
  }

  it("sticks to the bottom within 40 px and lets the reader stay put beyond it", () => {
    const { update } = setup({ state: running("a") });
    const layout = fakeLayout(screen.getByTestId("runner-body"), 400);
    layout.grow(1000);
    update({ state: running("ab") });
    expect(layout.top).toBe(600);

    layout.userScroll(561); // 39 px from the bottom: still following
    layout.grow(1200);
    update({ state: running("abc") });
    expect(layout.top).toBe(800);

    layout.userScroll(760); // 40 px up: the reader keeps their place
    layout.grow(1500);
    update({ state: running("abcd") });
    expect(layout.top).toBe(760);

    layout.userScroll(1100); // back to the bottom resumes following
    layout.grow(1600);
    update({ state: running("abcde") });
    expect(layout.top).toBe(1200);

    // The last text arrives with the done state and is followed too.
    layout.grow(1700);
    update({ state: { status: "done", execution: { ...done, id: "live", response: "abcdef" } } });
    expect(layout.top).toBe(1300);
  });

  it("does not move while a history entry is viewed", () => {
    const { update } = setup({ state: running("a"), history: [done] });
    const layout = fakeLayout(screen.getByTestId("runner-body"), 400);
    update({ viewing: done });
    layout.grow(1000);
    update({ state: running("ab") });
    expect(layout.top).toBe(0);
  });
});

// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createRunnerClient } from "./client";
import { FakeHost, flush } from "./fakeHost";
import { useRunner, type RunnerWiring } from "./useRunner";
import type { ExecutionRecord } from "./types";

function wiring(text: string, history: { value: ExecutionRecord[] }): RunnerWiring {
  return {
    getText: () => text,
    settings: { model: "claude-sonnet-4-6", maxTokens: 4096, temperature: 1, systemPrompt: "" },
    setHistory: (update) => {
      history.value = update(history.value);
    },
    setViewedHistoryId: () => {},
    setRightPanel: () => {},
    setSettingsOpen: () => {},
    showToast: () => {},
  };
}

describe("useRunner", () => {
  it("streams into the state on animation frames and runs the latest text with stable callbacks", async () => {
    const host = new FakeHost();
    const client = createRunnerClient(host);
    const history = { value: [] as ExecutionRecord[] };
    const { result, rerender } = renderHook(({ text }) => useRunner(wiring(text, history), { client }), {
      initialProps: { text: "primo" },
    });
    const first = result.current.onRunPrompt;
    rerender({ text: "testo aggiornato" });
    expect(result.current.onRunPrompt).toBe(first);

    await act(() => result.current.onRunPrompt());
    const id = [...host.runs.keys()][0];
    expect(host.runs.get(id)?.args.prompt).toBe("testo aggiornato");
    act(() => {
      for (const piece of ["Uno", " due", " tre"]) host.delta(id, piece);
    });
    // Nothing is rendered per delta; the next frame shows all three.
    expect(result.current.state).toMatchObject({ status: "running", response: "" });
    await waitFor(() => expect(result.current.state).toMatchObject({ status: "running", response: "Uno due tre" }));
    act(() => host.done(id));
    await act(flush);
    expect(result.current.state).toMatchObject({ status: "done", execution: { response: "Uno due tre" } });
    expect(history.value.map((r) => r.id)).toEqual([id]);
  });

  it("unmounting releases a running execution's channel", async () => {
    const host = new FakeHost();
    const { result, unmount } = renderHook(() =>
      useRunner(wiring("ciao", { value: [] }), { client: createRunnerClient(host) }),
    );
    await act(() => result.current.onRunPrompt());
    const id = [...host.runs.keys()][0];
    expect(host.channelOpen(id)).toBe(true);
    unmount();
    expect(host.channelOpen(id)).toBe(false);
  });
});

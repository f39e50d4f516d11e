import { afterEach, describe, expect, it, vi } from "vitest";
import type { SearchEvent, SearchRequest } from "../bridge/vault";
import { VaultSearchController, type SearchHost, type SearchState } from "./vaultSearch";

function fakeHost() {
  const handlers = new Map<string, (e: SearchEvent) => void>();
  const started: SearchRequest[] = [];
  const cancelled: string[] = [];
  let n = 0;
  const host: SearchHost = {
    newId: () => `s${++n}`,
    listen: async (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    start: async (request) => {
      if (request.query === "(") throw "Espressione regolare non valida: (";
      started.push(request);
    },
    cancel: async (id) => void cancelled.push(id),
  };
  const send = (id: string, e: SearchEvent) => handlers.get(`vault_search:${id}`)?.(e);
  return { host, handlers, started, cancelled, send };
}

const line = (n: number) => ({ line: n, column: 0, length: 1, text: "x", ranges: [[0, 1]] as [number, number][] });

describe("VaultSearchController", () => {
  afterEach(() => vi.useRealTimers());

  it("shows notes as they arrive, then the end, and sends the editor's unsaved text", async () => {
    const h = fakeHost();
    const states: SearchState[] = [];
    const c = new VaultSearchController(h.host, (s) => states.push(s), 0);
    await c.run("/v", "x", { matchCase: false, regex: true }, [{ path: "/v/a.md", text: "non salvato" }]);
    expect(h.started[0]).toEqual({ searchId: "s1", root: "/v", query: "x", matchCase: false, regex: true, openNotes: [{ path: "/v/a.md", text: "non salvato" }] });
    h.send("s1", { kind: "note", path: "/v/a.md", lines: [line(1), line(4)], truncated: false });
    expect(states.at(-1)).toMatchObject({ status: "searching", lineCount: 2 });
    h.send("s1", { kind: "done", notes: 1, lines: 2, searched: 3, truncated: false, skippedLines: 0 });
    expect(states.at(-1)).toMatchObject({ status: "done", notes: [{ path: "/v/a.md" }] });
    expect(h.handlers.size).toBe(0);
  });

  it("a new query stops the last search and drops what it still sends", async () => {
    const h = fakeHost();
    let state: SearchState | null = null;
    const c = new VaultSearchController(h.host, (s) => (state = s), 0);
    await c.run("/v", "uno", { matchCase: false, regex: false }, []);
    await c.run("/v", "due", { matchCase: false, regex: false }, []);
    expect(h.cancelled).toEqual(["s1"]);
    h.send("s1", { kind: "note", path: "/v/old.md", lines: [line(1)], truncated: false });
    h.send("s2", { kind: "note", path: "/v/new.md", lines: [line(2)], truncated: false });
    expect(state!.notes.map((n) => n.path)).toEqual(["/v/new.md"]);
    c.stop();
    expect(state!.status).toBe("idle");
    expect(h.cancelled).toEqual(["s1", "s2"]);
  });

  it("a query being changed shows its old results as stale and stops their search", async () => {
    const h = fakeHost();
    let state: SearchState | null = null;
    const c = new VaultSearchController(h.host, (s) => (state = s), 0);
    await c.run("/v", "zaffera", { matchCase: false, regex: false }, []);
    h.send("s1", { kind: "note", path: "/v/a.md", lines: [line(1)], truncated: false });
    h.send("s1", { kind: "done", notes: 1, lines: 1, searched: 1, truncated: false, skippedLines: 0 });
    c.pending();
    expect(state).toMatchObject({ status: "searching", lineCount: 1 });
    await c.run("/v", "zafferano", { matchCase: false, regex: false }, []);
    expect(state).toMatchObject({ status: "searching", notes: [] });
    c.stop();
    c.pending();
    expect(state!.status).toBe("idle");
  });

  it("reports a refused query as an error and an empty query as no search", async () => {
    const h = fakeHost();
    let state: SearchState | null = null;
    const c = new VaultSearchController(h.host, (s) => (state = s), 0);
    await c.run("/v", "(", { matchCase: false, regex: true }, []);
    expect(state).toMatchObject({ status: "error", error: "Espressione regolare non valida: (" });
    await c.run("/v", "", { matchCase: false, regex: false }, []);
    expect(state!.status).toBe("idle");
    expect(h.started).toHaveLength(0);
  });

  it("batches a burst of notes after the first", async () => {
    vi.useFakeTimers();
    const h = fakeHost();
    const states: SearchState[] = [];
    const c = new VaultSearchController(h.host, (s) => states.push(s), 30);
    await c.run("/v", "x", { matchCase: false, regex: false }, []);
    const before = states.length;
    for (let i = 0; i < 50; i++) h.send("s1", { kind: "note", path: `/v/${i}.md`, lines: [line(1)], truncated: false });
    expect(states.length).toBe(before + 1);
    vi.advanceTimersByTime(30);
    expect(states.at(-1)!.notes).toHaveLength(50);
    expect(states.length).toBe(before + 2);
  });
});

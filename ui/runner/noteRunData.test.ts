import { describe, expect, it } from "vitest";
import { NoteRunStore, pathAfterMove, type NoteRunTable } from "./noteRunData";

function memory(initial: unknown = {}) {
  const saved: NoteRunTable[] = [];
  return { saved, storage: { read: () => initial as NoteRunTable, write: (t: NoteRunTable) => void saved.push(t) } };
}

describe("a note's runner data", () => {
  it("keeps values and cases per note and writes each change", () => {
    const { saved, storage } = memory();
    const store = new NoteRunStore(storage);
    let heard = 0;
    store.subscribe(() => heard++);
    store.setValue("/v/a.md", "nome", "Ada");
    store.setCases("/v/a.md", [{ id: "c1", values: { nome: "Alan" } }]);
    expect(store.get("/v/a.md")).toEqual({ values: { nome: "Ada" }, cases: [{ id: "c1", values: { nome: "Alan" } }] });
    expect(store.get("/v/b.md")).toEqual({ values: {}, cases: [] });
    expect(saved.at(-1)).toEqual({ "/v/a.md": store.get("/v/a.md") });
    expect(heard).toBe(2);
  });

  it.each([
    ["the note itself", "/v/a.md", "/v/b.md", { "/v/b.md": 1, "/v/ab.md": 2, "/v/dir/c.md": 3 }],
    ["a folder above it", "/v/dir", "/v/altro", { "/v/a.md": 1, "/v/ab.md": 2, "/v/altro/c.md": 3 }],
    ["nothing of ours", "/v/x.md", "/v/y.md", { "/v/a.md": 1, "/v/ab.md": 2, "/v/dir/c.md": 3 }],
  ])("follows a move of %s", (_name, from, to, expected) => {
    const { storage } = memory({
      "/v/a.md": { values: { n: "1" }, cases: [] },
      "/v/ab.md": { values: { n: "2" }, cases: [] },
      "/v/dir/c.md": { values: { n: "3" }, cases: [] },
    });
    const store = new NoteRunStore(storage);
    store.move(from, to);
    for (const [path, n] of Object.entries(expected)) expect(store.get(path).values.n).toBe(String(n));
  });

  it("reads what it can of a damaged stored table", () => {
    const { storage } = memory({ "/a.md": { values: { x: "1", y: 2 }, cases: [{ id: "c", values: null }, 7] }, "/b.md": "rotto" });
    const store = new NoteRunStore(storage);
    expect(store.get("/a.md")).toEqual({ values: { x: "1" }, cases: [{ id: "c", values: {} }] });
    expect(store.get("/b.md")).toEqual({ values: {}, cases: [] });
  });

  it("matches folders by whole names", () => {
    expect(pathAfterMove("/v/dir2/a.md", "/v/dir", "/v/x")).toBeNull();
    expect(pathAfterMove("/v/dir/a.md", "/v/dir", "/v/x")).toBe("/v/x/a.md");
  });
});

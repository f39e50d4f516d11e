import { describe, expect, it } from "vitest";
import { invalidNameReason, isInside, keepFoldersOf, movedPath, parentFolder, moveTargets, renamedNote, treeKeyMove, visibleRows } from "./treeRows";
import type { VaultEntry } from "./vault";

const note = (path: string): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: false });
const folder = (path: string, children: VaultEntry[]): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: true, children });

const tree = [
  folder("/v/a", [folder("/v/a/b", [note("/v/a/b/n.md")]), note("/v/a/m.md")]),
  note("/v/z.md"),
];

describe("visibleRows", () => {
  it.each([
    { behaviour: "top-level folders open, deeper ones closed", state: [], rows: ["/v/a:0", "/v/a/b:1", "/v/a/m.md:1", "/v/z.md:0"] },
    { behaviour: "a folder opened by hand shows its children", state: [["/v/a/b", true]], rows: ["/v/a:0", "/v/a/b:1", "/v/a/b/n.md:2", "/v/a/m.md:1", "/v/z.md:0"] },
    { behaviour: "a closed top-level folder hides everything below", state: [["/v/a", false], ["/v/a/b", true]], rows: ["/v/a:0", "/v/z.md:0"] },
  ] as { behaviour: string; state: [string, boolean][]; rows: string[] }[])("$behaviour", ({ state, rows }) => {
    expect(visibleRows(tree, new Map(state)).map((r) => `${r.entry.path}:${r.depth}`)).toEqual(rows);
  });

  it("forgets folders that left the tree, keeps the state object when nothing left", () => {
    const state = new Map([["/v/a/b", true], ["/v/gone", true]]);
    expect([...keepFoldersOf(state, tree).keys()]).toEqual(["/v/a/b"]);
    const kept = new Map([["/v/a", false]]);
    expect(keepFoldersOf(kept, tree)).toBe(kept);
  });
});

describe("paths", () => {
  it.each([
    ["/v/a/b.md", "/v/a"],
    ["/v", "/"],
    ["C:\\v\\n.md", "C:\\v"],
  ])("the folder of %s is %s", (path, expected) => expect(parentFolder(path)).toBe(expected));

  it.each([
    ["/v/a", "/v/a", true],
    ["/v/a/b.md", "/v/a", true],
    ["/v/ab.md", "/v/a", false],
    ["C:\\v\\a\\n.md", "C:\\v\\a", true],
  ])("%s inside %s: %s", (path, folder, expected) => expect(isInside(path, folder)).toBe(expected));

  it("moves the contents of a renamed folder along", () => {
    expect(movedPath("/v/a/b/n.md", "/v/a", "/v/x")).toBe("/v/x/b/n.md");
    expect(movedPath("/v/a", "/v/a", "/v/x")).toBe("/v/x");
  });

  it.each([
    ["", "Il nome non può essere vuoto."],
    ["  ", "Il nome non può essere vuoto."],
    ["a/b", "Il nome non può contenere / o \\."],
    ["..", "Nome non valido."],
    ["nota nuova.md", null],
  ])("the name %j: %s", (name, reason) => expect(invalidNameReason(name)).toBe(reason));
});

describe("renaming a note", () => {
  it.each([
    ["a base name keeps the note's extension", "riassunto.md", "sintesi", "sintesi.md", false],
    ["spaces around it are dropped", "riassunto.md", "  sintesi ", "sintesi.md", false],
    ["the extension kept is the note's own", "lista.markdown", "spesa", "spesa.markdown", false],
    ["another note extension is taken as typed", "riassunto.md", "sintesi.txt", "sintesi.txt", false],
    ["in any case", "riassunto.md", "Sintesi.MD", "Sintesi.MD", false],
    ["a dot that is no extension keeps the note's", "piano.md", "piano v1.2", "piano v1.2.md", false],
    ["another extension typed on purpose leaves the tree", "piano.md", "piano.pdf", "piano.pdf", true],
  ])("%s", (_, oldName, typed, name, leavesTree) => {
    expect(renamedNote(oldName, typed)).toEqual({ name, leavesTree });
  });
});

describe("treeKeyMove", () => {
  // Rows as drawn with /v/a/b open: a, a/b, a/b/n.md, a/m.md, z.md, plus an empty open folder e.
  const rows = visibleRows([...tree, folder("/v/e", [])], new Map([["/v/a/b", true]]));
  const at = (path: string) => rows.findIndex((r) => r.entry.path === path);
  it.each([
    { key: "ArrowDown", from: "/v/a", to: { focus: "/v/a/b" } },
    { key: "ArrowDown", from: "/v/e", to: null },
    { key: "ArrowUp", from: "/v/a/b/n.md", to: { focus: "/v/a/b" } },
    { key: "ArrowUp", from: "/v/a", to: null },
    { key: "Home", from: "/v/z.md", to: { focus: "/v/a" } },
    { key: "End", from: "/v/a", to: { focus: "/v/e" } },
    { key: "ArrowRight", from: "/v/a/b", to: { focus: "/v/a/b/n.md" } },
    { key: "ArrowRight", from: "/v/e", to: null },
    { key: "ArrowRight", from: "/v/a/m.md", to: null },
    { key: "ArrowLeft", from: "/v/a/b", to: { expand: "/v/a/b", open: false } },
    { key: "ArrowLeft", from: "/v/a/m.md", to: { focus: "/v/a" } },
    { key: "ArrowLeft", from: "/v/a/b/n.md", to: { focus: "/v/a/b" } },
    { key: "ArrowLeft", from: "/v/z.md", to: null },
    { key: "Enter", from: "/v/a", to: null },
  ])("$key on $from", ({ key, from, to }) => {
    const move = treeKeyMove(rows, at(from), key);
    expect(move && "focus" in move ? { focus: rows[move.focus].entry.path } : move).toEqual(to);
  });

  it("opens a closed folder on ArrowRight", () => {
    const closed = visibleRows(tree, new Map());
    expect(treeKeyMove(closed, closed.findIndex((r) => r.entry.path === "/v/a/b"), "ArrowRight")).toEqual({ expand: "/v/a/b", open: true });
  });
});

describe("moveTargets", () => {
  const entry = (path: string) => visibleRows(tree, new Map([["/v/a/b", true]])).find((r) => r.entry.path === path)!.entry;
  it.each([
    { what: "a note at the top goes into any folder", path: "/v/z.md", targets: ["/v/a", "/v/a/b"] },
    { what: "a note in a folder may go back to the vault", path: "/v/a/b/n.md", targets: ["/v", "/v/a"] },
    { what: "a folder never into itself or below it", path: "/v/a", targets: [] },
    { what: "a nested folder climbs only", path: "/v/a/b", targets: ["/v"] },
  ])("$what", ({ path, targets }) => {
    expect(moveTargets(tree, "/v", entry(path))).toEqual(targets);
  });
});

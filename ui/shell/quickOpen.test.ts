import { describe, expect, it } from "vitest";
import { foldForSearch, noteItems, rankNotes, withRecent } from "./quickOpen";
import type { VaultEntry } from "./vault";

const note = (path: string): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: false });
const folder = (path: string, children: VaultEntry[]): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: true, children });

const tree = [
  folder("/v/progetti", [folder("/v/progetti/città", [note("/v/progetti/città/piano urbano.md")]), note("/v/progetti/idea.md")]),
  note("/v/Perché no.md"),
  note("/v/appunti.txt"),
  note("/v/piano.md"),
  note("/v/pianoforte lezioni.md"),
];
const items = noteItems(tree);
const labels = (query: string, recent: string[] = []) => rankNotes(items, query, recent).map((i) => i.label);

describe("quick open", () => {
  it("lists every note with its label and folder, in the tree's order", () => {
    expect(items.map((i) => [i.label, i.folder])).toEqual([
      ["piano urbano", "progetti/città"],
      ["idea", "progetti"],
      ["Perché no", ""],
      ["appunti.txt", ""],
      ["piano", ""],
      ["pianoforte lezioni", ""],
    ]);
  });

  it.each([
    { behaviour: "a name that starts with the query comes first, shorter first", query: "piano", expected: ["piano", "piano urbano", "pianoforte lezioni"] },
    { behaviour: "accents and case are ignored both ways", query: "PERCHE", expected: ["Perché no"] },
    { behaviour: "scattered letters of the name match (fuzzy)", query: "pfl", expected: ["pianoforte lezioni"] },
    { behaviour: "a folder's name helps when the name alone does not match", query: "citta piano", expected: ["piano urbano"] },
    { behaviour: "no match, no rows", query: "zzz", expected: [] },
  ])("$behaviour", ({ query, expected }) => {
    expect(labels(query)).toEqual(expected);
  });

  it("shows the last opened notes first when the query is empty, and prefers them on a tie", () => {
    const recent = withRecent(withRecent([], "/v/piano.md"), "/v/appunti.txt");
    expect(labels("", recent).slice(0, 3)).toEqual(["appunti.txt", "piano", "piano urbano"]);
    expect(labels("", ["/v/gone.md"])[0]).toBe("piano urbano");
    expect(withRecent(recent, "/v/piano.md")).toEqual(["/v/piano.md", "/v/appunti.txt"]);
  });

  it("folds text the way the search box is typed", () => {
    expect(foldForSearch("Città È Ñandú")).toBe("citta e nandu");
  });

  it("ranks ten thousand notes with a bounded list", () => {
    const many = noteItems(Array.from({ length: 10000 }, (_, i) => note(`/v/nota-${i}.md`)));
    const ranked = rankNotes(many, "nota 9", [], 50);
    expect(ranked).toHaveLength(50);
    expect(ranked[0].label).toBe("nota-9");
  });
});

import { describe, expect, it } from "vitest";
import { foldForSearch, matchScore, noteItems, noteRanker, rankNotes, withRecent, type NoteItem } from "./quickOpen";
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

  // The plain way: score every note, sort them all, keep the head.
  function rankedBySort(all: NoteItem[], query: string, recent: string[], limit: number): NoteItem[] {
    const q = foldForSearch(query).replace(/\s+/g, "");
    const rank = new Map(recent.map((p, i) => [p, i]));
    return all
      .map((item, order) => ({ item, order, score: matchScore(q, item) }))
      .filter((s): s is { item: NoteItem; order: number; score: number } => s.score !== null)
      .sort((a, b) => b.score - a.score || (rank.get(a.item.path) ?? Infinity) - (rank.get(b.item.path) ?? Infinity) || a.order - b.order)
      .slice(0, limit)
      .map((s) => s.item);
  }

  // Small deterministic generator so a failing case can be replayed.
  function random(seed: number) {
    let state = seed >>> 0;
    return () => {
      state = (state * 1664525 + 1013904223) >>> 0;
      return state / 2 ** 32;
    };
  }

  it.each([1, 2, 3, 4, 5, 6])("keeps the best notes in the same order as a full sort would (seed %i)", (seed) => {
    const next = random(seed);
    const pick = <T,>(list: readonly T[]) => list[Math.floor(next() * list.length)];
    const words = ["nota", "piano", "città", "idea", "lista", "Perché", "a", "n"];
    // Many equal names in different folders make ties, which only recency and the tree's order settle.
    const all = noteItems(
      Array.from({ length: 600 }, () => note(`/v/${pick(["", "progetti/", "archivio/2024/"])}${pick(words)}-${Math.floor(next() * 40)}${pick([" bozza", "", ""])}.md`)),
    );
    const recent = Array.from({ length: 8 }, () => pick(all).path);
    for (let round = 0; round < 40; round++) {
      const query = Array.from({ length: 1 + Math.floor(next() * 5) }, () => pick([..."notaipcelzè -1234"])).join("");
      const limit = pick([1, 5, 50, 100, 1000]);
      // A blank query lists the recent notes first, not by score.
      if (query.trim() === "") continue;
      expect(rankNotes(all, query, recent, limit), `query ${JSON.stringify(query)}, limit ${limit}`).toEqual(rankedBySort(all, query, recent, limit));
    }
  });

  it.each([1, 2, 3, 4])("ranks a query typed a letter at a time as it ranks the query alone (seed %i)", (seed) => {
    const next = random(seed);
    const pick = <T,>(list: readonly T[]) => list[Math.floor(next() * list.length)];
    const all = noteItems(
      Array.from({ length: 400 }, () => note(`/v/${pick(["", "Città/", "progetti/2024/"])}${pick(["nota", "piano", "perché", "idea"])}-${Math.floor(next() * 30)}.md`)),
    );
    const rank = noteRanker(all);
    let query = "";
    let recent: string[] = [];
    for (let step = 0; step < 150; step++) {
      const r = next();
      // Mostly typing on, sometimes a backspace, a pasted word, a cleared field or a note opened.
      if (r < 0.6) query += pick([..."notaicpeè -1234/"]);
      else if (r < 0.75) query = query.slice(0, -1);
      else if (r < 0.85) query = pick(["Pia", "CITTÀ/", "nota-1", "zz"]);
      else if (r < 0.92) query = "";
      else recent = withRecent(recent, pick(all).path);
      const limit = pick([3, 100]);
      expect(rank(query, recent, limit), `step ${step}: ${JSON.stringify(query)}`).toEqual(rankNotes(all, query, recent, limit));
    }
  });
});

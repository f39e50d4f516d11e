import { describe, expect, it } from "vitest";
import { findNoteLinks, parseWikiLink } from "./wikiLinks";

describe("the inside of a wiki link", () => {
  it.each([
    ["Nota", { target: "Nota", fragment: null, label: "Nota" }],
    ["Nota|testo", { target: "Nota", fragment: null, label: "testo" }],
    ["Nota#Titolo", { target: "Nota", fragment: "Titolo", label: "Nota#Titolo" }],
    ["cartella/Nota#Titolo|vedi", { target: "cartella/Nota", fragment: "Titolo", label: "vedi" }],
    ["Nota\\|in tabella", { target: "Nota", fragment: null, label: "in tabella" }],
    ["#Solo titolo", { target: "", fragment: "Solo titolo", label: "#Solo titolo" }],
    [" spazi |  ", { target: "spazi", fragment: null, label: "spazi" }],
  ])("%s", (inner, expected) => {
    expect(parseWikiLink(inner)).toEqual(expected);
  });
});

describe("links to notes found in a note", () => {
  const text = [
    "Vedi [[Nota]] e [[altra/Nota#Su|qui]].", // 1
    "Un [link](sub/altra%20nota.md#fine) e [web](https://x.it/a.md) e ![img](a.md).", // 2
    "`[[nel codice]]` non conta, [[ ]] neppure.", // 3
    "```", // 4
    "[[recinto]]", // 5
    "```", // 6
    "[ang](<due parole.md>) [[Ultima]]", // 7
  ].join("\n");
  const found = findNoteLinks(text);

  it("lists wiki and relative Markdown links with their lines, and nothing in code", () => {
    expect(found.map((l) => [l.kind, l.line, l.target, l.fragment])).toEqual([
      ["wiki", 1, "Nota", null],
      ["wiki", 1, "altra/Nota", "Su"],
      ["markdown", 2, "sub/altra nota.md", "fine"],
      ["markdown", 7, "due parole.md", null],
      ["wiki", 7, "Ultima", null],
    ]);
  });

  it("gives the offsets of the link and of the note it names", () => {
    expect(found.map((l) => [text.slice(l.from, l.to), text.slice(l.targetFrom, l.targetTo)])).toEqual([
      ["[[Nota]]", "Nota"],
      ["[[altra/Nota#Su|qui]]", "altra/Nota"],
      ["[link](sub/altra%20nota.md#fine)", "sub/altra%20nota.md"],
      ["[ang](<due parole.md>)", "due parole.md"],
      ["[[Ultima]]", "Ultima"],
    ]);
  });
});

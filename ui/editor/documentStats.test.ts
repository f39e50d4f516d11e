import { describe, expect, it } from "vitest";
import { EditorState, Text } from "@codemirror/state";
import { docStats, documentStats } from "./documentStats";

describe("documentStats", () => {
  it.each([
    { text: "", stats: { words: 0, chars: 0, lines: 1, approxTokens: 0, readingMin: 1 } },
    { text: "  \n\t \n", stats: { words: 0, chars: 6, lines: 3, approxTokens: 2, readingMin: 1 } },
    { text: "uno due", stats: { words: 2, chars: 7, lines: 1, approxTokens: 2, readingMin: 1 } },
    { text: "uno due\n", stats: { words: 2, chars: 8, lines: 2, approxTokens: 2, readingMin: 1 } },
    { text: "a\u00a0b\u2003c\ufeffd\u3000e", stats: { words: 5, chars: 9, lines: 1, approxTokens: 3, readingMin: 1 } },
    { text: "🌱", stats: { words: 1, chars: 2, lines: 1, approxTokens: 1, readingMin: 1 } },
    { text: "w ".repeat(300), stats: { words: 300, readingMin: 2 } },
    { text: "w ".repeat(299), stats: { words: 299, readingMin: 1 } },
    { text: "x".repeat(7000), stats: { approxTokens: 2000 } },
    { text: "x".repeat(123456), stats: { approxTokens: 35273 } },
    { text: "x".repeat(7), stats: { approxTokens: 2 } },
    { text: "x".repeat(5), stats: { approxTokens: 1 } },
  ])("%#: $stats", ({ text, stats }) => {
    expect(documentStats(text)).toMatchObject(stats);
  });

  it("counts words and lines exactly as trimming and splitting at white space does", () => {
    const alphabet = ["a", "é", " ", "\n", "\t", "\r", "\u00a0", "\u2028", "\u200b", "\u180e", "\ufeff", "\u3000", "😀", "-"];
    let seed = 7;
    const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let n = 0; n < 500; n++) {
      const text = Array.from({ length: Math.floor(rand() * 30) }, () => alphabet[Math.floor(rand() * alphabet.length)]).join("");
      const trimmed = text.trim();
      const words = trimmed === "" ? 0 : trimmed.split(/\s+/).length;
      expect(documentStats(text), JSON.stringify(text)).toMatchObject({ words, lines: text.split("\n").length });
    }
  });
});

describe("docStats", () => {
  it("gives the figures of documentStats while a large document is edited here and there", () => {
    let seed = 5;
    const rand = (n: number) => Math.floor(((seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31) * n);
    const line = (n: number) => `Riga ${n} con parole\u00a0e spazi  🌱\tfine\n`;
    let state = EditorState.create({ doc: Array.from({ length: 4000 }, (_, n) => line(n)).join("") });
    const edits = ["x", " ", "\n", "", "parola ", "\u3000", "\n\n"];
    for (let step = 0; step < 60; step++) {
      const at = rand(state.doc.length + 1);
      const cut = rand(3) === 0 ? Math.min(rand(40), state.doc.length - at) : 0;
      state = state.update({ changes: { from: at, to: at + cut, insert: edits[rand(edits.length)] } }).state;
      expect(docStats(state.doc)).toEqual(documentStats(state.doc.toString()));
    }
    // Joining every line into one: words that used to end at a line break run into the next line.
    const joined = state.update({ changes: { from: 0, to: state.doc.length, insert: state.doc.toString().replaceAll("\n", "") } }).state;
    expect(docStats(joined.doc)).toEqual(documentStats(joined.doc.toString()));
    expect(docStats(Text.empty)).toEqual(documentStats(""));
  });
});

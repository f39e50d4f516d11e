import { describe, expect, it } from "vitest";
import { parsePastedCases } from "./caseTable";

describe("pasting test cases", () => {
  it.each([
    ["TSV from a spreadsheet", "nome\ttema\nAda\tnumeri\r\nAlan\tmacchine\n"],
    ["CSV", "nome,tema\nAda,numeri\nAlan,macchine"],
    ["CSV with semicolons", "nome;tema\nAda;numeri\nAlan;macchine\n"],
    ["a header written as placeholders", "{{nome}},{{tema}}\nAda,numeri\nAlan,macchine"],
  ])("reads %s", (_name, text) => {
    expect(parsePastedCases(text)).toEqual({
      names: ["nome", "tema"],
      rows: [
        { nome: "Ada", tema: "numeri" },
        { nome: "Alan", tema: "macchine" },
      ],
    });
  });

  it("keeps quoted delimiters, line breaks and doubled quotes inside a field", () => {
    const text = 'testo,nota\n"uno, due","riga 1\nriga 2"\n"lui disse ""ciao""",\n';
    expect(parsePastedCases(text)?.rows).toEqual([
      { testo: "uno, due", nota: "riga 1\nriga 2" },
      { testo: 'lui disse "ciao"', nota: "" },
    ]);
  });

  it("skips blank lines, fills short rows and drops columns without a name", () => {
    expect(parsePastedCases("a,,b\n1,x,2\n\n3\n")?.rows).toEqual([
      { a: "1", b: "2" },
      { a: "3", b: "" },
    ]);
  });

  it.each([[""], ["\n\n"], ["\t\t\nx\ty"]])("text without a named header is refused (%j)", (text) => {
    expect(parsePastedCases(text)).toBeNull();
  });
});

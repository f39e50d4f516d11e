import { describe, expect, it } from "vitest";
import { exportDefaultPath, exportDone, exportFileName, exportTitle } from "./exportHtml";

describe("the exported page's title and file name", () => {
  it.each([
    ["no note and no level-one heading", "testo", null, "documento", "documento.html"],
    ["the open note's name", "## Sotto", "/v/Appunti.md", "Appunti", "appunti.html"],
    ["the first level-one heading first", "# Perché è così\n", "/v/Appunti.md", "Perché è così", "perche-e-cosi.html"],
    ["a title with nothing left after the slug rules", "# 日本語", null, "日本語", "documento.html"],
    ["a front-matter title does not count", "---\ntitle: Dal card\n---\ntesto", "/v/nota.md", "nota", "nota.html"],
  ])("%s", (_, text, path, title, file) => {
    expect(exportTitle(text, path)).toBe(title);
    expect(exportFileName(exportTitle(text, path))).toBe(file);
  });
});

describe("where the export is saved", () => {
  it.each([
    ["beside the open note", "/v/progetti/piano.md", "/v/progetti/piano.html"],
    ["in the home folder without a note", null, "piano.html"],
  ])("the dialog starts %s", (_, activePath, expected) => {
    expect(exportDefaultPath("Piano", activePath)).toBe(expected);
  });

  it("names the file in its confirmation", () => {
    expect(exportDone("/v/progetti/piano.html")).toBe("HTML esportato in «piano.html».");
  });
});

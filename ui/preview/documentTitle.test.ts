import { describe, expect, it } from "vitest";
import { firstHeadingTitle } from "./documentTitle";

describe("firstHeadingTitle", () => {
  it.each([
    ["# Titolo", "Titolo"],
    ["testo\n\n## Due\n\n# Uno\n\n# Altro", "Uno"],
    ["#   Spazi attorno   ", "Spazi attorno"],
    ["# Chiuso ##", "Chiuso"],
    ["# C# e altro", "C# e altro"],
    ["#Senza spazio", null],
    [" # Rientrato", null],
    ["## Solo livello due", null],
    ["#    \n# Vero", "Vero"],
    ["riga\r\n# Windows\r\n", "Windows"],
    ["---\ntitle: Dal front matter\n---\ntesto", null],
    ["---\ntitle: X\n---\n# Corpo", "Corpo"],
    ["```sh\n# commento\n```\n# Vero titolo", "commento"],
    ["", null],
  ])("%j → %j", (markdown, title) => {
    expect(firstHeadingTitle(markdown)).toBe(title);
  });
});

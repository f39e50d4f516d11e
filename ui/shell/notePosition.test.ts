import { describe, expect, it } from "vitest";
import { headingTarget } from "./notePosition";

const note = "# Piano\n\n## Città vecchia\n\ntesto\n\n```\n## Intro\n```\n\n## Intro\n\n## Intro\n";
const lineOf = (offset: number) => note.slice(0, offset).split("\n").length;

describe("the heading a link's fragment names", () => {
  it.each([
    ["by its text, in any case and without accents", "citta VECCHIA", "citta-vecchia", 3],
    ["by its id", "citta-vecchia", "citta-vecchia", 3],
    ["the first of equal headings, outside fences", "Intro", "intro", 11],
    ["a later one by its counted id", "intro-1", "intro-1", 13],
  ])("%s", (_why, fragment, id, line) => {
    const found = headingTarget(note, fragment);
    expect(found?.id).toBe(id);
    expect(lineOf(found!.offset)).toBe(line);
  });

  it("a fragment that names no heading gives nothing", () => {
    expect(headingTarget(note, "Assente")).toBeNull();
  });
});

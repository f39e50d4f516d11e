import { describe, expect, it } from "vitest";
import { extractOutline, extractSection, findHeadingId, headingIdIndex, slugify } from "./outline";

describe("slugify", () => {
  it.each([
    ["Perché no?", undefined, "perche-no"],
    ["  Hello   World  ", undefined, "hello-world"],
    ["--x--", undefined, "x"],
    ["Ünïcödé_test", undefined, "unicode_test"],
    ["日本語", undefined, "documento"],
    ["日本語", "section", "section"],
    ["a\u00a0b\tc\nd", undefined, "a-b-c-d"],
    ["a - b", undefined, "a-b"],
    ["Ça coûte 5 €", undefined, "ca-coute-5"],
    ["intro-1", undefined, "intro-1"],
  ])("%j (fallback %j) → %j", (text, fallback, expected) => {
    expect(slugify(text, fallback)).toBe(expected);
  });
});

const outlineOf = (markdown: string) =>
  extractOutline(markdown).map(({ level, text, id }) => [level, text, id]);

describe("extractOutline", () => {
  it.each([
    ["numbers ids per slug across levels", "## Intro\n## Intro\n### Intro", [[2, "Intro", "intro"], [2, "Intro", "intro-1"], [3, "Intro", "intro-2"]]],
    [
      "counts by slug, not by id",
      "# Intro\n# Intro-1\n# Intro",
      [[1, "Intro", "intro"], [1, "Intro-1", "intro-1"], [1, "Intro", "intro-1"]],
    ],
    ["skips headings inside backtick fences", "```\n## Hidden\n```\n## Shown", [[2, "Shown", "shown"]]],
    ["a tilde line does not close a backtick fence", "```\n~~~\n## Hidden\n```\n# After", [[1, "After", "after"]]],
    ["a shorter fence does not close a longer one", "````\n## Hidden\n```\n# Still hidden", []],
    ["a longer fence closes a shorter one", "```\n## Hidden\n`````\n# After", [[1, "After", "after"]]],
    ["fence lines with up to three leading spaces", "   ~~~\n# Hidden\n  ~~~\n# After", [[1, "After", "after"]]],
    ["a closing fence has nothing after it", "~~~\n# Hidden\n~~~ trailing\n# Still hidden", []],
    ["headings inside HTML blocks and maths are not listed", "<div>\n# Html\n</div>\n\n$$\n# Maths\n$$\n# After", [[1, "After", "after"]]],
    ["indented and setext headings are not listed", "  ## Indented\nSetext\n======\n# Real", [[1, "Real", "real"]]],
    ["closing hash runs are removed", "## Title ##\n## C#\n#### Deep ####   ", [[2, "Title", "title"], [2, "C", "c"], [4, "Deep", "deep"]]],
    ["hash and two spaces gives an empty entry", "#  ", [[1, "", "section"]]],
    ["needs white space after the hashes", "#hashtag\n####### seven", []],
    ["inline markup stays in the text", "## **Bold** title", [[2, "**Bold** title", "bold-title"]]],
    ["front matter is skipped", "---\ntitle: x\n# not a heading: y\n---\n# Body", [[1, "Body", "body"]]],
    ["CR LF lines", "# One\r\n## Two\r\n", [[1, "One", "one"], [2, "Two", "two"]]],
    ["non-Latin text falls back to section", "# 日本語\n# 日本語", [[1, "日本語", "section"], [1, "日本語", "section-1"]]],
  ])("%s", (_name, markdown, expected) => {
    expect(outlineOf(markdown)).toEqual(expected);
  });
});

describe("findHeadingId", () => {
  const outline = extractOutline("## Intro\ntext\n## Intro\n### Intro\n## Other");
  it.each([
    [2, "Intro", 0, "intro"],
    [2, " intro ", 1, "intro-1"],
    [3, "INTRO", 0, "intro-2"],
    [3, "Intro", 1, undefined],
    [2, "Other", 1, undefined],
    [1, "Intro", 0, undefined],
  ])("level %i %j #%i → %j", (level, text, index, expected) => {
    expect(findHeadingId(outline, level, text, index)).toBe(expected);
    expect(headingIdIndex(outline)(level, text, index)).toBe(expected);
  });
});

describe("extractSection", () => {
  const body = "## A\ntext\n## B\nb text\n### B1\nmore\n## C\nc";
  it.each([
    ["runs to the next heading of the same or a higher level", body, 2, "B", 0, "## B\nb text\n### B1\nmore"],
    ["a deeper section stops at its parent's sibling", body, 3, "B1", 0, "### B1\nmore"],
    ["the last section runs to the end", body, 2, "c", 0, "## C\nc"],
    ["compares trimmed and case-insensitively", "## Intro\na\n## intro\nb", 2, " INTRO ", 1, "## intro\nb"],
    ["missing occurrence gives nothing", "## Intro\na", 2, "Intro", 1, ""],
    ["closing hashes make the text differ", "## Title ##\nx", 2, "Title", 0, ""],
    [
      "knows nothing about fences: a shell comment ends the section",
      "## Setup\n```sh\n# install\nnpm ci\n```\n## Next",
      2,
      "Setup",
      0,
      "## Setup\n```sh",
    ],
    ["a CR stays on its line but is trimmed at the end", "## A\r\nx\r\n## B\r\n", 2, "A", 0, "## A\r\nx"],
    ["needs a space, not a tab, after the hashes", "##\tTabbed\nx", 2, "Tabbed", 0, ""],
  ])("%s", (_name, source, level, text, index, expected) => {
    expect(extractSection(source, level, text, index)).toBe(expected);
  });
});

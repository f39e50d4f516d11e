import { describe, expect, it } from "vitest";
import { previewPart, TRUNCATED_NOTICE } from "./previewLimit";

describe("previewPart", () => {
  it.each([
    ["a short note is whole", "# Titolo\n\nTesto.\n", 100, { text: "# Titolo\n\nTesto.\n", truncated: false }],
    ["exactly at the limit is whole", "abcde", 5, { text: "abcde", truncated: false }],
    ["a long note stops after the last block that fits", "uno\n\ndue\n\ntre tre tre", 12, { text: "uno\n\ndue\n", truncated: true }],
    ["a blank line right at the limit still counts", "uno\n\ndue", 5, { text: "uno\n", truncated: true }],
    ["one endless line is cut at the limit", "abcdefghij", 4, { text: "abcd", truncated: true }],
    ["without a blank line, at the end of a line", "uno\ndue\ntre", 10, { text: "uno\ndue\n", truncated: true }],
    ["never between the halves of an emoji", "abc😀def", 4, { text: "abc", truncated: true }],
  ])("%s", (_, text, limit, expected) => {
    expect(previewPart(text, limit)).toEqual(expected);
  });

  it("says the limit in Italian figures", () => {
    expect(TRUNCATED_NOTICE).toContain("2.000.000 caratteri");
  });
});

import { describe, expect, it } from "vitest";
import { splitBlocks } from "./blockSplitter";

const blocks = (body: string) => {
  const starts = splitBlocks(body);
  return starts.map((start, i) => body.slice(start, starts[i + 1] ?? body.length));
};

// The preview stays correct when the scan cuts too little (the parse joins
// what belongs together), but it gets slow: these pin the cuts it must make.
describe("splitBlocks", () => {
  it.each([
    ["nothing", "", []],
    ["paragraphs and headings", "# A\n\ntext\nmore\n\n## B\ntext\n", ["# A\n\n", "text\nmore\n\n", "## B\ntext\n"]],
    ["a heading right after text", "text\n# H\nafter\n", ["text\n", "# H\nafter\n"]],
    [
      "not inside a fence, whatever its lines look like",
      "```\na\n\n# not a heading\n\nb\n```\n\nafter\n",
      ["```\na\n\n# not a heading\n\nb\n```\n\n", "after\n"],
    ],
    ["a longer closing fence closes, a shorter one does not", "~~~~\n~~~\n\nx\n~~~~~\n\ny\n", ["~~~~\n~~~\n\nx\n~~~~~\n\n", "y\n"]],
    ["not inside a $$ block", "$$\nx\n\ny\n$$\n\nz\n", ["$$\nx\n\ny\n$$\n\n", "z\n"]],
    ["not inside an HTML comment", "<!--\n\nhidden\n\n-->\n\nshown\n", ["<!--\n\nhidden\n\n-->\n\n", "shown\n"]],
    ["a list going on after blank lines stays whole", "- a\n\n- b\n\n  more b\n\n- c\n\nafter\n", ["- a\n\n- b\n\n  more b\n\n- c\n\n", "after\n"]],
    ["indented lines never start a block", "para\n\n    code\n\n    more code\n\nnext\n", ["para\n\n    code\n\n    more code\n\n", "next\n"]],
    ["no heading cut inside an HTML block", "<div>\n# inside\n\n# outside\n", ["<div>\n# inside\n\n", "# outside\n"]],
    ["CR LF lines", "a\r\n\r\nb\r\n", ["a\r\n\r\n", "b\r\n"]],
  ])("%s", (_name, body, expected) => {
    expect(blocks(body)).toEqual(expected);
  });
});

import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { blockStarts, firstOversizedBlock, parseBlocks, parseWhole, type BlockParse } from "./blockModel";
import { StaticMarkdownPreview } from "./MarkdownPreview";
import { extractOutline } from "./outline";

const blocks = (body: string) => {
  const starts = blockStarts(parseBlocks(body));
  return starts.map((start, i) => body.slice(start, starts[i + 1] ?? body.length));
};

// The preview stays correct when the body is cut too little (the parse joins
// what belongs together), but it gets slow: these pin the cuts it must make.
describe("blockStarts", () => {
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

  // The structure of an edited body is worked out again only around the edit.
  const structure = (parse: BlockParse) => ({ starts: parse.starts, headings: parse.headings, oversized: parse.oversized });
  it("cuts an edited body as a fresh parse does, reusing the earlier parse", () => {
    const before = "# A\n\n```\ncode\n\n# in code\n```\n\ntext\n\n## B\n";
    const edits = [
      ["close the fence early", before.replace("code\n\n", "code\n```\n\n")],
      ["open a fence at the top", "```\n" + before],
      ["open a fence that runs to the end", before.replace("text\n", "~~~\ntext\n")],
      ["type in a paragraph", before.replace("text", "texts and more")],
      ["start a list", before.replace("text\n", "- a\n\n- b\n")],
      ["a heading loses its mark", before.replace("## B", "#x B")],
      ["a heading right after text loses its mark", "para\n# H\nmore\n\nz\n".replace("# H", "#H")],
      ["a blank line before a block goes", before.replace("\n\ntext", "\ntext")],
      ["indent a block", before.replace("\ntext", "\n    text")],
      ["the whole text goes", ""],
    ];
    for (const [what, after] of edits) {
      const from = what.startsWith("a heading right after") ? "para\n# H\nmore\n\nz\n" : before;
      expect(structure(parseBlocks(after, parseBlocks(from))), what).toEqual(structure(parseBlocks(after)));
    }
  });

  it("keeps cutting as a fresh parse does over many random edits", () => {
    const pieces = ["# T\n", "\n", "text ", "```\n", "~~~~\n", "$$\n", "- item\n", "  more\n", "<div>\n", "</div>\n", "> q\n", "| a | b |\n|---|---|\n", "===\n", "    code\n", "<!--\n", "-->\n", "[r]: /u\n"];
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const limits = { chars: 60, lines: 6 };
    let text = Array.from({ length: 60 }, () => pieces[random(pieces.length)]).join("");
    let parse = parseBlocks(text, undefined, undefined, undefined, limits);
    for (let i = 0; i < 400; i++) {
      const from = random(text.length + 1);
      const to = Math.min(text.length, from + random(3) * random(12));
      const after = text.slice(0, from) + (random(3) === 0 ? "" : pieces[random(pieces.length)]) + text.slice(to);
      parse = parseBlocks(after, parse);
      expect(structure(parse), `edit ${i} of ${JSON.stringify(text)} into ${JSON.stringify(after)}`).toEqual(
        structure(parseBlocks(after, undefined, undefined, undefined, limits)),
      );
      text = after;
    }
  });
});

// A long body is parsed a piece at a time; tiny pieces put a piece's end
// inside every kind of block, and blocks longer than a piece.
describe("parseWhole", () => {
  const structure = (parse: BlockParse) => ({ starts: parse.starts, headings: parse.headings, oversized: parse.oversized });
  it("finds piece by piece what one parse of the whole body finds", () => {
    const pieces = ["# T\n", "\n", "\n\n", "text ", "words\n", "```\n", "~~~~\n", "$$\n", "- item\n", "1. one\n", "  more\n", "<div>\n", "</div>\n", "> q\n", "| a | b |\n|---|---|\n", "===\n", "---\n", "    code\n", "<!--\n", "-->\n", "[r]: /u\n", "## H ##\n"];
    let seed = 11;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const limits = { chars: 80, lines: 8 };
    for (let i = 0; i < 150; i++) {
      const body = Array.from({ length: 20 + random(100) }, () => pieces[random(pieces.length)]).join("");
      const whole = structure(parseWhole(body, limits, Infinity));
      for (const piece of [1, 7, 40]) expect(structure(parseWhole(body, limits, piece)), `${piece}: ${JSON.stringify(body)}`).toEqual(whole);
    }
  });
});

const previewMarkup = (source: string) => renderToStaticMarkup(<StaticMarkdownPreview source={source} />);
describe("firstOversizedBlock", () => {
  const limits = { chars: 100, lines: 5 };
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `riga ${i}`).join("\n");
  it.each([
    ["a note of ordinary blocks", `# A\n\n${lines(4)}\n\n${lines(4)}\n`, -1],
    ["a paragraph of too many lines", `# A\n\n${lines(8)}\n`, 5],
    ["one line too long", `# A\n\n${"parola ".repeat(20)}\n\n# B\n`, 5],
    ["a fence whose blank lines do not end it", `intro\n\n\`\`\`\na\n\nb\n\nc\n\nd\n\`\`\`\n`, 7],
    ["an indented paragraph starts its line", `# A\n\n   ${lines(8)}\n`, 5],
  ])("%s", (_name, body, at) => {
    expect(firstOversizedBlock(parseBlocks(body, undefined, undefined, undefined, limits))).toBe(at < 0 ? body.length : at);
  });
});

/** The ids the preview puts on its headings, in order. */
const previewIds = (source: string) => [...previewMarkup(source).matchAll(/<h[1-6] id="([^"]*)"/g)].map((m) => m[1]);
const headingCount = (source: string) => previewMarkup(source).match(/<h[1-6][ >]/g)?.length ?? 0;

// Where the outline, the block cuts and the preview used to tell a note's
// structure each their own way: now the map lists exactly the headings the
// preview shows with an id, and no cut falls inside a construct.
describe("one block model for the outline, the cuts and the preview", () => {
  it.each([
    ["a shorter fence inside a longer one", "````\n```\n# Not a heading\n````\n\n# Real\n", ["real"]],
    ["a fence that never closes", "````\n# In code\n```\n\n# Still code\n", []],
    ["a fence closed by a line with text after it", "~~~\n# In code\n~~~ text\n# Still code\n~~~\n# After\n", ["after"]],
    ["an HTML block", "<div>\n# Inside html\n</div>\n\n# Outside\n", ["outside"]],
    ["an HTML comment across blank lines", "<!--\n\n# Commented\n\n-->\n# Shown\n", ["shown"]],
    ["display maths", "$$\n\n# In maths\n\n$$\n# After maths\n", ["after-maths"]],
    ["a list after blank lines, then a heading", "- a\n\n- b\n\n  ```\n# Heading ends the list\n", ["heading-ends-the-list"]],
    ["a fence inside a list item, left by a heading", "- ```\n# Out of the item\n  ```\n", ["out-of-the-item"]],
  ])("%s", (_name, source, ids) => {
    expect(extractOutline(source).map((heading) => heading.id)).toEqual(ids);
    expect(previewIds(source)).toEqual(ids);
    // Each block on its own shows the headings it shows inside the note: no cut opens or closes a construct.
    expect(blocks(source).map(headingCount).reduce((a, b) => a + b, 0)).toBe(headingCount(source));
  });
});

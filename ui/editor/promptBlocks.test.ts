import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  asciiSnippets,
  blocksAndStructure,
  fenceBlock,
  promptBlocks,
  structureSnippets,
  xmlTagBlock,
  type PromptBlock,
} from "./promptBlocks";

const byId = new Map<string, PromptBlock>(
  [...blocksAndStructure, ...asciiSnippets].map((b) => [b.id, b]),
);
const block = (id: string) => {
  const b = byId.get(id);
  if (!b) throw new Error(`no block ${id}`);
  return b;
};

describe("catalogue order and identity", () => {
  it("lists the three kinds in their fixed order, with unique ids", () => {
    expect(promptBlocks.map((b) => b.id)).toEqual([
      "pb-system", "pb-context", "pb-instructions", "pb-examples", "pb-output-format",
      "pb-constraints", "pb-persona", "pb-task", "pb-thinking",
    ]);
    expect(structureSnippets.map((b) => b.id)).toEqual([
      "st-h1", "st-h2", "st-h3", "st-table", "st-callout-note", "st-callout-warning",
      "st-callout-tip", "st-task-list", "st-code-block", "st-blockquote", "st-separator",
    ]);
    expect(asciiSnippets.map((b) => b.id)).toEqual([
      "ascii-tree", "ascii-box-single", "ascii-box-double", "ascii-box-rounded", "ascii-boxes-trio",
      "ascii-flow-horizontal", "ascii-sequence", "ascii-swim-lane", "ascii-arrows", "ascii-callout",
      "ascii-hierarchy",
    ]);
    expect(blocksAndStructure).toEqual([...promptBlocks, ...structureSnippets]);
    expect(byId.size).toBe(31);
  });

  it("files every entry under the category its id prefix names", () => {
    const prefixFor = { "prompt-block": "pb-", structure: "st-", markdown: "st-", ascii: "ascii-" };
    for (const b of byId.values()) expect(b.id.startsWith(prefixFor[b.category])).toBe(true);
  });

  it("keeps the descriptions that carry quotes and backticks verbatim", () => {
    expect(block("st-callout-note").description).toBe('Callout GitHub "> [!NOTE]"');
    expect(block("st-separator").description).toBe('Linea orizzontale "---"');
    expect(block("ascii-callout").description).toBe('Box "Nota" con titolo nel bordo');
    expect(block("ascii-tree").description).toBe("Struttura cartelle stile `tree`");
    expect(block("pb-examples").description).toBe("Blocco <examples> con uno o più <example> dimostrativi");
  });
});

describe("xmlTagBlock and fenceBlock", () => {
  it("puts the caret on the empty line between the tags", () => {
    const { insert, cursorOffset } = xmlTagBlock("output_format");
    expect(insert).toBe("<output_format>\n\n</output_format>\n");
    expect(cursorOffset).toBe(16);
    expect(insert.slice(0, cursorOffset)).toBe("<output_format>\n");
  });

  it("fences text without a language tag and ends with a line feed", () => {
    expect(fenceBlock("a\nb")).toBe("```\na\nb\n```\n");
  });
});

describe("caret offsets", () => {
  // Each row: the stated offset, and the text that must surround the caret.
  it.each([
    ["pb-system", 9, "<system>\n", "\n</system>\n"],
    ["pb-context", 10, "<context>\n", "\n</context>\n"],
    ["pb-instructions", 15, "<instructions>\n", "\n</instructions>\n"],
    ["pb-examples", 23, "<examples>\n  <example>\n", "\n  </example>\n</examples>\n"],
    ["pb-output-format", 16, "<output_format>\n", "\n</output_format>\n"],
    ["pb-constraints", 14, "<constraints>\n", "\n</constraints>\n"],
    ["pb-persona", 10, "<persona>\n", "\n</persona>\n"],
    ["pb-task", 7, "<task>\n", "\n</task>\n"],
    ["pb-thinking", 11, "<thinking>\n", "\n</thinking>\n"],
    ["st-callout-note", 12, "> [!NOTE]\n> ", ""],
    ["st-callout-warning", 15, "> [!WARNING]\n> ", ""],
    ["st-callout-tip", 11, "> [!TIP]\n> ", ""],
    ["st-task-list", 6, "- [ ] ", "\n- [ ] \n- [ ] \n"],
    ["st-code-block", 6, "```ts\n", "\n```\n"],
  ])("%s lands at %i", (id, offset, before, after) => {
    const b = block(id);
    expect(b.cursorOffset).toBe(offset);
    expect(b.insert.slice(0, offset)).toBe(before);
    expect(b.insert.slice(offset)).toBe(after);
  });

  it.each([
    ["st-h1", "# "],
    ["st-h2", "## "],
    ["st-h3", "### "],
    ["st-blockquote", "> "],
    ["st-separator", "\n---\n"],
  ])("%s has no offset, so the caret ends after %j", (id, insert) => {
    expect(block(id).insert).toBe(insert);
    expect(block(id).cursorOffset).toBeUndefined();
  });

  it("inserts the 3×3 table as four lines, each ended by a line feed", () => {
    const table = block("st-table");
    expect(table.cursorOffset).toBeUndefined();
    expect(table.insert.split("\n")).toEqual([
      "| Colonna 1 | Colonna 2 | Colonna 3 |",
      "| --- | --- | --- |",
      "| cella | cella | cella |",
      "| cella | cella | cella |",
      "",
    ]);
  });
});

describe("box-drawing arts", () => {
  const art = (id: string) => {
    const { insert } = block(id);
    expect(insert.startsWith("```\n") && insert.endsWith("\n```\n")).toBe(true);
    return insert.slice(4, -5);
  };
  const width = (line: string) => [...line].length;

  // Digests of the exact UTF-8 bytes of each art (fence excluded): a changed
  // box-drawing character, space or line break shows up here.
  it.each([
    ["ascii-tree", "0c56280ef185f407873d8f61c7ff2b69bba679bbb92d4aa101a72f36cb59a68b"],
    ["ascii-box-single", "a6358f6a1b6321a0da584d502c56edd3622d183996d667e7ad763c43c2165df5"],
    ["ascii-box-double", "175ba68ae12834e239b3d01b3418b60b08926f9c7314c581916451386a545c40"],
    ["ascii-box-rounded", "2d7db3bbe5099200d0478f0b498bfc01cef6198afeb5dc35e920bb3d59f95045"],
    ["ascii-boxes-trio", "b4fe4ac1b406b7a8ebc0c31d986f96a11f962a01311666a0448f44adae16245c"],
    ["ascii-flow-horizontal", "0f01ca9a40b2a50862155cd3e85592bd931a24cdd8e37608de0e667b1dd05e2b"],
    ["ascii-sequence", "0d6f707ddd1fb8319d39d6c47173f21390bc7cae549d3ad394309f94a370512e"],
    ["ascii-swim-lane", "14b49c9bfd9a5a3e11b1d56cdc8b5fe4b911eac82400456d94c89c5111093542"],
    ["ascii-arrows", "e408dfb363e226a49f4ad19976b35beae8fa917ee14449f87e7b2060fe1cefe5"],
    ["ascii-callout", "a874dd43bc83cf332b0bda9c12cf914bb331be1272886b09851fba7d874aac15"],
    ["ascii-hierarchy", "a2c1b8dfdc8e28438320d6f3a7ccc068fbcff8d4abc05c535fb0bf98fa1509e5"],
  ])("%s is byte-exact, fenced, with no offset", (id, digest) => {
    const text = art(id);
    expect(createHash("sha256").update(text, "utf8").digest("hex")).toBe(digest);
    expect(block(id).cursorOffset).toBeUndefined();
    for (const line of text.split("\n")) expect(line).not.toMatch(/\s$/);
  });

  it.each(["ascii-box-single", "ascii-box-double", "ascii-box-rounded", "ascii-boxes-trio", "ascii-swim-lane", "ascii-callout"])(
    "%s has all its lines equally wide, so its right border is straight",
    (id) => {
      const lines = art(id).split("\n");
      expect(new Set(lines.map(width)).size).toBe(1);
    },
  );

  it("draws the trio as the three single boxes side by side, four spaces apart", () => {
    const rows = ["ascii-box-single", "ascii-box-double", "ascii-box-rounded"].map((id) => art(id).split("\n"));
    const joined = rows[0].map((_, i) => rows.map((r) => r[i]).join("    ")).join("\n");
    expect(art("ascii-boxes-trio")).toBe(joined);
  });
});

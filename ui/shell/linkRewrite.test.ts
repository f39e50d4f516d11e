import { describe, expect, it } from "vitest";
import { LinkIndex } from "../common/linkIndex";
import { movedPath } from "../vault/treeRows";
import { rewriteLinks } from "./linkRewrite";

const V = "/v";
const tree = [`${V}/Indice.md`, `${V}/a/Piano.md`, `${V}/b/Piano.md`, `${V}/a/uno.md`, `${V}/progetti/Idea.md`];

function moving(from: string, to: string) {
  const moved = (p: string) => (p === from || p.startsWith(from + "/") ? movedPath(p, from, to) : null);
  return { before: new LinkIndex(tree, V), after: new LinkIndex(tree.map((p) => moved(p) ?? p), V), moved };
}

describe("links written anew after a rename or a move", () => {
  it.each([
    ["a renamed note's wiki links, label and heading kept", `${V}/Indice.md`, `${V}/Sommario.md`, `${V}/a/uno.md`,
      "[[Indice]], [[indice|l'indice]] e [[Indice#Su]].", "[[Sommario]], [[Sommario|l'indice]] e [[Sommario#Su]].", 3],
    ["a new name that a nearer note has too gets its folder", `${V}/progetti/Idea.md`, `${V}/progetti/Piano.md`, `${V}/a/uno.md`,
      "[[Idea]]", "[[progetti/Piano]]", 1],
    ["a moved note whose name is still enough stays", `${V}/progetti/Idea.md`, `${V}/b/Idea.md`, `${V}/a/uno.md`, "[[Idea]] [[progetti/Idea]]", "[[Idea]] [[Idea]]", 1],
    ["a link that now needs a folder gets it", `${V}/a/Piano.md`, `${V}/progetti/Piano.md`, `${V}/b/x.md`,
      "[[a/Piano]]", "[[progetti/Piano]]", 1],
    ["a relative Markdown link", `${V}/Indice.md`, `${V}/progetti/Sommario generale.md`, `${V}/a/uno.md`,
      "[i](../Indice.md#top) [j](<../Indice.md>)", "[i](../progetti/Sommario%20generale.md#top) [j](<../progetti/Sommario%20generale.md>)", 2],
    ["links to other notes and in code stay", `${V}/Indice.md`, `${V}/Sommario.md`, `${V}/a/uno.md`,
      "[[Piano]] `[[Indice]]`\n```\n[[Indice]]\n```\n[x](nessuna.md)", "[[Piano]] `[[Indice]]`\n```\n[[Indice]]\n```\n[x](nessuna.md)", 0],
    ["with its extension written, it keeps it", `${V}/Indice.md`, `${V}/Sommario.md`, `${V}/a/uno.md`, "[[Indice.md]]", "[[Sommario.md]]", 1],
  ])("%s", (_why, from, to, note, text, expected, count) => {
    expect(rewriteLinks(text, note, note, moving(from, to))).toEqual({ text: expected, count });
  });

  it("a moved note's own relative links still reach their notes; its wiki links need nothing", () => {
    const move = moving(`${V}/a`, `${V}/archivio/a`);
    const text = "[[Indice]] [p](Piano.md) [i](../Indice.md) [[Piano]]";
    expect(rewriteLinks(text, `${V}/a/uno.md`, `${V}/archivio/a/uno.md`, move)).toEqual({
      text: "[[Indice]] [p](Piano.md) [i](../../Indice.md) [[Piano]]",
      count: 1,
    });
  });
});

import { describe, expect, it } from "vitest";
import { LinkIndex } from "../common/linkIndex";
import { BacklinkIndex } from "./backlinks";

const V = "/v";
const paths = [`${V}/Indice.md`, `${V}/a/Città.md`, `${V}/a/uno.md`, `${V}/b/due.md`, `${V}/b/Città.md`];

function vault() {
  const index = new LinkIndex(paths, V);
  const links = new BacklinkIndex();
  links.setText(`${V}/a/uno.md`, "# Uno\n\nVerso [[citta]] e [[Indice]].\n\n```\n[[Indice]]\n```\n");
  links.setLines(`${V}/b/due.md`, [
    { line: 3, text: "Anche [[Città|qui]] e [[a/città#Su]]" },
    { line: 9, text: "[indice](../Indice.md)" },
  ]);
  links.setText(`${V}/Indice.md`, "[[Indice#Sopra]] [[Nessuna]]\n");
  return { index, links };
}

describe("the notes that link to a note", () => {
  it("lists each linking line once, by path then line, nearest notes resolving first", () => {
    const { index, links } = vault();
    expect(links.backlinksTo(`${V}/Indice.md`, index)).toEqual([
      { path: `${V}/a/uno.md`, line: 3, text: "Verso [[citta]] e [[Indice]]." },
      { path: `${V}/b/due.md`, line: 9, text: "[indice](../Indice.md)" },
    ]);
    // "Città" from b/ is b's own; "a/città" names a's.
    expect(links.backlinksTo(`${V}/a/Città.md`, index).map((b) => [b.path, b.line])).toEqual([
      [`${V}/a/uno.md`, 3],
      [`${V}/b/due.md`, 3],
    ]);
    expect(links.backlinksTo(`${V}/b/Città.md`, index).map((b) => b.line)).toEqual([3]);
  });

  it("follows a saved note without rebuilding the rest", () => {
    const { index, links } = vault();
    expect(links.backlinksTo(`${V}/Indice.md`, index)).toHaveLength(2);
    links.setText(`${V}/a/uno.md`, "niente più\n\n\n[[Indice]] di nuovo\n");
    expect(links.backlinksTo(`${V}/Indice.md`, index).map((b) => [b.path, b.line])).toEqual([
      [`${V}/a/uno.md`, 4],
      [`${V}/b/due.md`, 9],
    ]);
    expect(links.backlinksTo(`${V}/a/Città.md`, index).map((b) => b.path)).toEqual([`${V}/b/due.md`]);
  });

  it("follows moved notes and tells which notes link into a set", () => {
    const { index, links } = vault();
    // Its own heading link counts: a rename rewrites it too.
    expect([...links.notesLinkingTo(new Set([`${V}/Indice.md`]), index)].sort()).toEqual([`${V}/Indice.md`, `${V}/a/uno.md`, `${V}/b/due.md`]);
    links.movePaths((p) => (p.startsWith(`${V}/a/`) ? p.replace("/a/", "/c/") : null));
    const after = new LinkIndex(paths.map((p) => p.replace("/a/", "/c/")), V);
    expect(links.backlinksTo(`${V}/Indice.md`, after).map((b) => b.path)).toEqual([`${V}/b/due.md`, `${V}/c/uno.md`]);
  });
});

import { describe, expect, it } from "vitest";
import { LinkIndex, relativeAddress } from "./linkIndex";

const V = "/home/u/vault";
const notes = [
  `${V}/Indice.md`,
  `${V}/Città.md`,
  `${V}/progetti/Piano.md`,
  `${V}/archivio/2023/Piano.md`,
  `${V}/archivio/Piano.markdown`,
  `${V}/diario/oggi/Nota.md`,
  `${V}/diario/Nota.md`,
  `${V}/lavoro/Nota.md`,
  `${V}/ricette/Pane.txt`,
];
const index = new LinkIndex(notes, V);

describe("a wiki link reaches its note", () => {
  it.each([
    ["by name, anywhere in the vault", "Indice", `${V}/progetti/Piano.md`, `${V}/Indice.md`],
    ["whatever the case and the accents", "CITTA", null, `${V}/Città.md`],
    ["with its extension written", "città.md", null, `${V}/Città.md`],
    ["a .txt note by name", "pane", null, `${V}/ricette/Pane.txt`],
    ["nearest to the linking note first", "Piano", `${V}/archivio/2023/Indice.md`, `${V}/archivio/2023/Piano.md`],
    ["the sibling folder before a farther one", "Piano", `${V}/archivio/x.md`, `${V}/archivio/Piano.markdown`],
    ["the shortest path when equally near", "Nota", `${V}/Indice.md`, `${V}/diario/Nota.md`],
    ["from nowhere, the shortest path", "Piano", null, `${V}/progetti/Piano.md`],
    ["folders before the name narrow it", "2023/Piano", `${V}/progetti/x.md`, `${V}/archivio/2023/Piano.md`],
    ["a vault-relative path", "lavoro/nota", `${V}/diario/oggi/x.md`, `${V}/lavoro/Nota.md`],
    ["backslashes as separators", "archivio\\2023\\Piano", null, `${V}/archivio/2023/Piano.md`],
  ])("%s", (_why, target, from, expected) => {
    expect(index.resolve(target, from)).toBe(expected);
  });

  it.each([
    ["an unknown name", "Nessuna"],
    ["a folder that does not hold it", "ricette/Piano"],
    ["only a folder", "progetti/"],
    ["nothing", ""],
  ])("%s reaches nothing", (_why, target) => {
    expect(index.resolve(target, `${V}/Indice.md`)).toBeNull();
  });

  it("writes the shortest target that comes back to the same note", () => {
    expect(index.targetFor(`${V}/Indice.md`, `${V}/lavoro/x.md`)).toBe("Indice");
    expect(index.targetFor(`${V}/archivio/2023/Piano.md`, `${V}/progetti/x.md`)).toBe("2023/Piano");
    expect(index.targetFor(`${V}/diario/oggi/Nota.md`, `${V}/x.md`)).toBe("oggi/Nota");
    for (const path of notes) for (const from of notes) expect(index.resolve(index.targetFor(path, from), from)).toBe(path);
  });
});

describe("relative addresses between notes", () => {
  it.each([
    [`${V}/a.md`, `${V}/b.md`, "b.md"],
    [`${V}/a.md`, `${V}/sub/b c.md`, "sub/b%20c.md"],
    [`${V}/x/y/a.md`, `${V}/x/b.md`, "../b.md"],
    [`${V}/x/y/a.md`, `${V}/z/b.md`, "../../z/b.md"],
  ])("from %s to %s", (from, to, expected) => {
    expect(relativeAddress(from, to)).toBe(expected);
  });
});

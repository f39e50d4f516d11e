import { describe, expect, it } from "vitest";
import { trashQuestion } from "./ConfirmTrashDialog";
import { matchVaultShortcut } from "./vaultShortcuts";

describe("vault shortcuts", () => {
  it.each([
    [{ key: "p", ctrlKey: true }, "quickOpen"],
    [{ key: "p", metaKey: true }, "quickOpen"],
    [{ key: "P", ctrlKey: true, shiftKey: true }, null],
    [{ key: "F", ctrlKey: true, shiftKey: true }, "search"],
    [{ key: "f", metaKey: true, shiftKey: true }, "search"],
    [{ key: "f", ctrlKey: true }, null],
    [{ key: "p" }, null],
    [{ key: "p", ctrlKey: true, altKey: true }, null],
  ])("%o → %s", (keys, expected) => {
    expect(matchVaultShortcut({ ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...keys })).toBe(expected);
  });
});

describe("the trash confirmation", () => {
  it.each([
    [{ name: "a.md", path: "/v/a.md", isDirectory: false }, "La nota «a.md» verrà spostata nel cestino."],
    [
      { name: "x", path: "/v/x", isDirectory: true, children: [{ name: "y", path: "/v/x/y", isDirectory: true, children: [{ name: "b.md", path: "/v/x/y/b.md", isDirectory: false }] }, { name: "c.md", path: "/v/x/c.md", isDirectory: false }] },
      "La cartella «x» e le 2 note che contiene verranno spostate nel cestino.",
    ],
  ])("names what goes", (entry, text) => expect(trashQuestion(entry)).toBe(text));
});

import { describe, expect, it } from "vitest";
import { matchShortcut } from "./shortcuts";

describe("matchShortcut", () => {
  it.each([
    [{ key: "s", ctrlKey: true, metaKey: false }, "save"],
    [{ key: "s", ctrlKey: false, metaKey: true }, "save"],
    [{ key: "k", ctrlKey: true, metaKey: false }, "palette"],
    [{ key: "r", ctrlKey: false, metaKey: true }, "run"],
    [{ key: ",", ctrlKey: true, metaKey: false }, "settings"],
    [{ key: "S", ctrlKey: true, metaKey: false }, null],
    [{ key: "s", ctrlKey: false, metaKey: false }, null],
    [{ key: "b", ctrlKey: true, metaKey: false }, null],
    [{ key: "toString", ctrlKey: true, metaKey: false }, null],
  ])("%o → %s", (press, expected) => {
    expect(matchShortcut(press)).toBe(expected);
  });
});

import { describe, expect, it } from "vitest";
import { changeCounts, changeSummary, lengthChange, restoredPath, vaultRelative, versionTime } from "./historyFormat";

const v = (chars: number) => ({ n: 1, at: 0, chars, bytes: chars, reason: "save" });

describe("how versions are described", () => {
  it.each([
    [v(10), undefined, "prima versione"],
    [v(12), v(10), "+2 caratteri"],
    [v(9), v(10), "−1 carattere"],
    [v(10), v(10), "stessa lunghezza"],
    [v(12000), v(10), "+11.990 caratteri"],
  ])("length %j after %j reads %j", (version, older, expected) => {
    expect(lengthChange(version, older)).toBe(expected);
  });

  it.each([
    [new Date(2024, 5, 11, 14, 5, 9), "oggi 14:05:09"],
    [new Date(2024, 5, 10, 23, 59, 0), "ieri 23:59:00"],
    [new Date(2024, 5, 3, 8, 0), "3 giu 08:00"],
    [new Date(2023, 11, 31, 8, 0), "31 dic 2023 08:00"],
  ])("%s is shown as %j", (when, expected) => {
    expect(versionTime(when.getTime(), new Date(2024, 5, 11, 18, 0).getTime())).toBe(expected);
  });

  it("counts what a diff added and removed", () => {
    const counts = changeCounts([
      { fromA: 0, toA: 3, fromB: 0, toB: 0 },
      { fromA: 10, toA: 10, fromB: 7, toB: 12 },
    ]);
    expect(counts).toEqual({ added: 5, removed: 3 });
    expect(changeSummary(counts)).toBe("+5 −3 caratteri");
    expect(changeSummary({ added: 0, removed: 0 })).toBe("nessuna differenza");
  });
});

describe("where things are shown and put back", () => {
  it.each([
    [[], "/v/a.md", "/v/a.md"],
    [["/v/a.md"], "/v/a.md", "/v/a (ripristinata).md"],
    [["/v/a.md", "/v/a (ripristinata).md"], "/v/a.md", "/v/a (ripristinata 2).md"],
    [["/v/.env"], "/v/.env", "/v/.env (ripristinata)"],
    [["/v.d/README"], "/v.d/README", "/v.d/README (ripristinata)"],
  ])("with %j taken, %s comes back as %s", async (taken, path, expected) => {
    expect(await restoredPath(path, async (p) => taken.includes(p))).toBe(expected);
  });

  it.each([
    ["/v/idee/piano.md", "/v", "idee/piano.md"],
    ["/v/idee/piano.md", "/v/", "idee/piano.md"],
    ["/vault2/a.md", "/v", "/vault2/a.md"],
    ["/v/a.md", null, "/v/a.md"],
  ])("%s in vault %s reads %s", (path, vault, expected) => {
    expect(vaultRelative(path, vault)).toBe(expected);
  });
});

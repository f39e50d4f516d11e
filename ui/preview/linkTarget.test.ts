import { describe, expect, it } from "vitest";
import { folderOf, linkTarget, type LinkTarget } from "./linkTarget";

const vault = "/home/ada/vault";
const folder = "/home/ada/vault/diario";

describe("linkTarget", () => {
  it.each<[string | null, LinkTarget]>([
    ["b.md", { kind: "note", path: "/home/ada/vault/diario/b.md", fragment: null }],
    ["./sub/c.md#titolo", { kind: "note", path: "/home/ada/vault/diario/sub/c.md", fragment: "titolo" }],
    ["../radice.markdown", { kind: "note", path: "/home/ada/vault/radice.markdown", fragment: null }],
    ["nota%20con%20spazi.md", { kind: "note", path: "/home/ada/vault/diario/nota con spazi.md", fragment: null }],
    ["appunti.TXT?x=1", { kind: "note", path: "/home/ada/vault/diario/appunti.TXT", fragment: null }],
    // Out of the vault, or not a note: nothing happens.
    ["../../fuori.md", { kind: "none" }],
    ["../../../../../../etc/passwd.md", { kind: "none" }],
    ["immagine.png", { kind: "none" }],
    ["cartella/", { kind: "none" }],
    ["/etc/x.md", { kind: "none" }],
    ["//example.org/x.md", { kind: "none" }],
    ["%E0%A4%A.md", { kind: "none" }],
    // Emptied by the address filter, or unsafe.
    ["", { kind: "none" }],
    [null, { kind: "none" }],
    ["javascript:alert(1)", { kind: "none" }],
    ["file:///etc/passwd", { kind: "none" }],
    ["folioray://localhost/index.html", { kind: "none" }],
    ["#titolo", { kind: "anchor", id: "titolo" }],
    ["#caf%C3%A8", { kind: "anchor", id: "cafè" }],
    ["#", { kind: "none" }],
    ["https://example.org/a.md", { kind: "external" }],
    ["HTTP://example.org", { kind: "external" }],
    ["mailto:ada@example.org", { kind: "external" }],
  ])("%s", (href, expected) => {
    expect(linkTarget(href, folder, vault)).toEqual(expected);
  });

  it("opens no note when no note is open (a runner answer, the welcome text)", () => {
    expect(linkTarget("b.md", null, vault)).toEqual({ kind: "none" });
    expect(linkTarget("b.md", folder, null)).toEqual({ kind: "none" });
    expect(linkTarget("#x", null, null)).toEqual({ kind: "anchor", id: "x" });
  });

  it("a vault path with a trailing slash is the same vault, and a sibling folder with a longer name is not in it", () => {
    expect(linkTarget("b.md", "/home/ada/vault", "/home/ada/vault/")).toEqual({ kind: "note", path: "/home/ada/vault/b.md", fragment: null });
    expect(linkTarget("../vault2/b.md", "/home/ada/vault", vault)).toEqual({ kind: "none" });
  });

  it("takes a note's folder", () => {
    expect(folderOf("/a/b/c.md")).toBe("/a/b");
    expect(folderOf("/c.md")).toBe("/");
  });
});

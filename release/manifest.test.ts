import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCli } from "./cli";
import { isSemanticVersion, releaseComment, signRelease } from "./manifest";
import { generateKeyPair, verifyFile } from "./minisign";

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "folioray-release-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

// A key in the clear: with a password minisign spends seconds deriving it.
const clearKey = () => generateKeyPair(mkdtempSync(join(dir, "key-")), null);

describe("release manifest", () => {
  it("binds the signature to the version and platform and lists the package", async () => {
    const pair = await clearKey();
    const pkg = join(dir, "folioray 1.2.0.deb");
    writeFileSync(pkg, "pacchetto");
    const { signature, manifest } = await signRelease(pair, {
      packagePath: pkg,
      version: "1.2.0",
      url: "https://example.org/folioray_1.2.0_amd64.deb",
      platform: "linux-x86_64",
      notes: "Novità",
      pubDate: "2025-03-01T10:00:00Z",
    });
    const comment = await verifyFile(pair.publicKeyLine, signature, pkg);
    expect(comment).toMatch(/^timestamp:\d+\tfile:folioray_1\.2\.0\.deb\tversion:1\.2\.0\tplatform:linux-x86_64$/);
    expect(manifest).toEqual({
      version: "1.2.0",
      notes: "Novità",
      pub_date: "2025-03-01T10:00:00Z",
      platforms: { "linux-x86_64": { url: "https://example.org/folioray_1.2.0_amd64.deb", signature } },
    });
    expect(Object.keys(manifest)).toEqual(["version", "notes", "pub_date", "platforms"]);
  });

  it("adds platforms to a release of the same version and starts over for a new one", async () => {
    const pair = await clearKey();
    const pkg = join(dir, "p.deb");
    writeFileSync(pkg, "x");
    const base = { packagePath: pkg, url: "https://example.org/p", notes: "n" };
    const first = await signRelease(pair, { ...base, version: "1.2.0", platform: "linux-x86_64" });
    const second = await signRelease(pair, { ...base, version: "1.2.0", platform: "linux-aarch64", notes: undefined }, first.manifest);
    expect(Object.keys(second.manifest.platforms)).toEqual(["linux-x86_64", "linux-aarch64"]);
    expect(second.manifest.notes).toBe("n");
    const next = await signRelease(pair, { ...base, version: "1.3.0", platform: "linux-aarch64" }, second.manifest);
    expect(Object.keys(next.manifest.platforms)).toEqual(["linux-aarch64"]);
  });

  it.each([
    [{ version: "1.2" }, "Versione non valida"],
    [{ version: "01.2.3" }, "Versione non valida"],
    [{ url: "file:///tmp/p.deb" }, "Indirizzo non valido"],
    [{ platform: "linux x86_64" }, "Piattaforma non valida"],
  ])("refuses %o", async (change, error) => {
    writeFileSync(join(dir, "p.deb"), "x");
    const input = { packagePath: join(dir, "p.deb"), version: "1.2.0", url: "https://e/p", platform: "linux-x86_64", ...change };
    await expect(signRelease(await clearKey(), input)).rejects.toThrow(error);
  });

  it("accepts the versions the app accepts", () => {
    for (const v of ["0.1.0", "v1.2.3", "1.0.0-rc.1+build.5"]) expect(isSemanticVersion(v)).toBe(true);
    for (const v of ["1.2", "1.2.3.4", "1.2.3-01", "latest"]) expect(isSemanticVersion(v)).toBe(false);
    expect(releaseComment("1.0.0", "linux-x86_64", "a\tb.deb", new Date(5000))).toBe(
      "timestamp:5\tfile:a_b.deb\tversion:1.0.0\tplatform:linux-x86_64",
    );
  });
});

describe("sign-update script", () => {
  afterEach(() => {
    delete process.env.FOLIORAY_SIGNING_PASSWORD;
    vi.restoreAllMocks();
  });

  it("makes a key pair, signs a package and writes latest.json beside it", { timeout: 120_000 }, async () => {
    const printed = vi.spyOn(console, "log").mockImplementation(() => {});
    const keys = join(dir, "keys");
    await expect(runCli(["keygen", "--out-dir", keys])).rejects.toThrow(/FOLIORAY_SIGNING_PASSWORD/);
    await runCli(["keygen", "--out-dir", keys, "--no-password"]);
    expect(statSync(join(keys, "folioray-update.key")).mode & 0o777).toBe(0o600);
    const pubkeyLine = /FOLIORAY_UPDATE_PUBKEY=(\S+)/.exec(printed.mock.calls.flat().join("\n"))![1];
    await expect(runCli(["keygen", "--out-dir", keys, "--no-password"])).rejects.toThrow(/esiste già/);

    const pkg = join(dir, "folioray_1.2.0_amd64.deb");
    writeFileSync(pkg, "pacchetto");
    writeFileSync(join(dir, "notes.md"), "Riga uno\nRiga due\n");
    // The script itself, as a release engineer runs it.
    await promisify(execFile)("npx", ["vite-node", "release/sign-update.ts", "--", "sign",
      "--key", join(keys, "folioray-update.key"), "--package", pkg, "--version", "1.2.0",
      "--url", "https://example.org/folioray_1.2.0_amd64.deb", "--platform", "linux-x86_64", "--notes-file", join(dir, "notes.md")]);

    const manifest = JSON.parse(readFileSync(join(dir, "latest.json"), "utf8"));
    expect(manifest.notes).toBe("Riga uno\nRiga due");
    const signature = readFileSync(`${pkg}.minisig`, "utf8");
    expect(manifest.platforms["linux-x86_64"].signature).toBe(signature);
    expect((await promisify(execFile)("minisign", ["-V", "-P", pubkeyLine, "-m", pkg], { encoding: "utf8" })).stdout).toContain(
      "version:1.2.0",
    );
    expect(existsSync(join(keys, "folioray-update.pub"))).toBe(true);
  });

  // minisign's key derivation takes seconds for each of the three tries with a password.
  it("needs the password of an encrypted key", { timeout: 120_000 }, async () => {
    const keys = join(dir, "keys");
    vi.spyOn(console, "log").mockImplementation(() => {});
    process.env.FOLIORAY_SIGNING_PASSWORD = "giusta";
    await runCli(["keygen", "--out-dir", keys]);
    writeFileSync(join(dir, "p.deb"), "x");
    const sign = ["sign", "--key", join(keys, "folioray-update.key"), "--package", join(dir, "p.deb"), "--version", "1.0.0", "--url", "https://e/p"];
    process.env.FOLIORAY_SIGNING_PASSWORD = "sbagliata";
    await expect(runCli(sign)).rejects.toThrow("Password errata o chiave segreta danneggiata");
    delete process.env.FOLIORAY_SIGNING_PASSWORD;
    await expect(runCli(sign)).rejects.toThrow("La chiave segreta è cifrata");
    process.env.FOLIORAY_SIGNING_PASSWORD = "giusta";
    await runCli(sign);
    expect(existsSync(join(dir, "latest.json"))).toBe(true);
  });
});

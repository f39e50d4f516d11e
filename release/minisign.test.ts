import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { generateKeyPair, signFile, verifyFile, type GeneratedKey } from "./minisign";

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "folioray-release-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function keyIn(name: string, password: string | null): Promise<GeneratedKey> {
  mkdirSync(join(dir, name));
  return generateKeyPair(join(dir, name), password);
}

// minisign itself, as the app's users and the release engineer run it.
async function minisignVerifies(publicKeyPath: string, file: string): Promise<string> {
  return (await promisify(execFile)("minisign", ["-V", "-p", publicKeyPath, "-m", file], { cwd: dir, encoding: "utf8" })).stdout;
}

describe("minisign signatures", () => {
  const comment = "timestamp:1\tfile:pkg.deb\tversion:1.2.0\tplatform:linux-x86_64";

  it("signs what minisign verifies, with the trusted comment it was given", async () => {
    const key = await keyIn("k", null);
    expect(key.keyId).toMatch(/^[0-9A-F]{16}$/);
    expect(readFileSync(key.publicKeyPath, "utf8")).toContain(key.publicKeyLine);
    const pkg = join(dir, "pkg.deb");
    writeFileSync(pkg, Buffer.alloc(100_000, 7));
    writeFileSync(`${pkg}.minisig`, await signFile(key, pkg, comment));
    expect(await minisignVerifies(key.publicKeyPath, pkg)).toContain(`Trusted comment: ${comment}`);
    expect(await verifyFile(key.publicKeyLine, readFileSync(`${pkg}.minisig`, "utf8"), pkg)).toBe(comment);
  });

  it.each([
    ["a changed file", "file"],
    ["another key's signature", "key"],
    ["an altered trusted comment", "comment"],
  ] as const)("refuses %s", async (_, tamper) => {
    const key = await keyIn("k", null);
    const pkg = join(dir, "pkg.deb");
    writeFileSync(pkg, Buffer.alloc(100_000, 7));
    let signature = await signFile(tamper === "key" ? await keyIn("other", null) : key, pkg, comment);
    if (tamper === "file") writeFileSync(pkg, Buffer.alloc(100_000, 8));
    if (tamper === "comment") signature = signature.replace("version:1.2.0", "version:9.9.9");
    writeFileSync(`${pkg}.minisig`, signature);
    await expect(minisignVerifies(key.publicKeyPath, pkg)).rejects.toThrow();
    await expect(verifyFile(key.publicKeyLine, signature, pkg)).rejects.toThrow("Firma rifiutata");
  });

  it("signs with an encrypted key only given its password", { timeout: 120_000 }, async () => {
    const key = await keyIn("k", "parola segreta");
    const file = join(dir, "f");
    writeFileSync(file, "contenuto");
    await expect(signFile({ ...key, password: "parola sbagliata" }, file, "ok")).rejects.toThrow("Password errata o chiave segreta danneggiata");
    await expect(signFile({ ...key, password: null }, file, "ok")).rejects.toThrow("La chiave segreta è cifrata: imposta FOLIORAY_SIGNING_PASSWORD");
    writeFileSync(`${file}.minisig`, await signFile(key, file, "ok"));
    expect(await minisignVerifies(key.publicKeyPath, file)).toContain("Trusted comment: ok");
  });

  it.each([
    ["a file that is no secret key", "untrusted comment: x\nAAAA\n", "ok", "Chiave segreta minisign non valida"],
    ["a trusted comment of two lines", null, "uno\ndue", "Il commento fidato deve stare su una riga"],
  ])("refuses to sign with %s", async (_, keyText, trusted, error) => {
    const key = await keyIn("k", null);
    if (keyText !== null) writeFileSync(key.secretKeyPath, keyText);
    writeFileSync(join(dir, "f"), "contenuto");
    await expect(signFile(key, join(dir, "f"), trusted)).rejects.toThrow(error);
  });
});

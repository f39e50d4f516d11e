import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  fileDigest,
  generateKeyPair,
  parseSecretKey,
  publicKeyFile,
  secretKeyFile,
  signDigest,
  verifyDigest,
} from "./minisign";

// Cheap scrypt limits for tests that only need some encryption (16 MiB).
const LIGHT = { opslimit: 524288n, memlimit: 16777216n };

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "folioray-release-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

// Asynchronous: minisign's key derivation takes seconds, and the test
// worker must keep answering its runner meanwhile.
async function minisign(args: string[], input?: string): Promise<string> {
  const run = promisify(execFile)("minisign", args, { cwd: dir, encoding: "utf8" });
  if (input !== undefined) run.child.stdin!.end(input);
  return (await run).stdout;
}

describe("minisign key and signature files", () => {
  it("signs what minisign verifies, and verifies what minisign signs with our key", async () => {
    const pair = generateKeyPair();
    writeFileSync(join(dir, "k.pub"), publicKeyFile(pair));
    writeFileSync(join(dir, "k.key"), await secretKeyFile(pair, null));
    writeFileSync(join(dir, "pkg.deb"), Buffer.alloc(100_000, 7));
    const comment = "timestamp:1\tfile:pkg.deb\tversion:1.2.0\tplatform:linux-x86_64";

    writeFileSync(join(dir, "pkg.deb.minisig"), signDigest(pair, await fileDigest(join(dir, "pkg.deb")), comment));
    expect(await minisign(["-V", "-p", "k.pub", "-m", "pkg.deb"])).toContain(`Trusted comment: ${comment}`);

    await minisign(["-S", "-s", "k.key", "-m", "pkg.deb", "-t", "from minisign"]);
    const theirs = readFileSync(join(dir, "pkg.deb.minisig"), "utf8");
    expect(verifyDigest(pair, theirs, await fileDigest(join(dir, "pkg.deb")))).toBe("from minisign");

    writeFileSync(join(dir, "pkg.deb"), Buffer.alloc(100_000, 8));
    await expect(minisign(["-V", "-p", "k.pub", "-m", "pkg.deb"])).rejects.toThrow();
    await expect(fileDigest(join(dir, "pkg.deb")).then((d) => verifyDigest(pair, theirs, d))).rejects.toThrow(
      "La firma non corrisponde al file",
    );
  });

  it("keeps an encrypted secret key that only its password opens", async () => {
    const pair = generateKeyPair();
    const file = await secretKeyFile(pair, "parola segreta", LIGHT);
    expect(file).not.toContain(pair.secretKey.toString("base64"));
    const opened = await parseSecretKey(file, "parola segreta");
    expect(opened.secretKey.equals(pair.secretKey)).toBe(true);
    expect(opened.keyId.equals(pair.keyId)).toBe(true);
    await expect(parseSecretKey(file, "parola sbagliata")).rejects.toThrow("Password errata o chiave segreta danneggiata");
    await expect(parseSecretKey(file, null)).rejects.toThrow("La chiave segreta è cifrata: imposta FOLIORAY_SIGNING_PASSWORD");
    await expect(parseSecretKey("untrusted comment: x\nAAAA\n", null)).rejects.toThrow("Chiave segreta minisign non valida");
  });

  it("writes a password-protected key that minisign opens", async () => {
    const pair = generateKeyPair();
    writeFileSync(join(dir, "k.pub"), publicKeyFile(pair));
    writeFileSync(join(dir, "k.key"), await secretKeyFile(pair, "pw", LIGHT));
    writeFileSync(join(dir, "f"), "contenuto");
    await expect(minisign(["-S", "-s", "k.key", "-m", "f", "-t", "ok"], "sbagliata\n")).rejects.toThrow();
    await minisign(["-S", "-s", "k.key", "-m", "f", "-t", "ok"], "pw\n");
    expect(verifyDigest(pair, readFileSync(join(dir, "f.minisig"), "utf8"), await fileDigest(join(dir, "f")))).toBe("ok");
    expect(await minisign(["-V", "-p", "k.pub", "-m", "f"])).toContain("Trusted comment: ok");
  });
});

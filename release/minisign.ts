// Keys and signatures are made and checked by the minisign tool itself
// (Debian's `minisign`, installed by the Makefile), so what the app checks
// is exactly what minisign writes. This file only runs it and turns its
// failures into Italian messages.

import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

export class SigningError extends Error {}

/** A secret key file and the password it is encrypted with, if any. */
export interface SigningKey {
  secretKeyPath: string;
  password: string | null;
}

export interface GeneratedKey extends SigningKey {
  publicKeyPath: string;
  /** As minisign shows it: 16 upper-case hex digits. */
  keyId: string;
  /** The base64 line of the .pub file, what FOLIORAY_UPDATE_PUBKEY holds. */
  publicKeyLine: string;
}

interface Outcome {
  code: number;
  stdout: string;
  stderr: string;
}

// Asynchronous: with a password minisign spends seconds deriving the key,
// and the caller's event loop must keep going meanwhile.
function minisign(args: string[], input = ""): Promise<Outcome> {
  return new Promise((resolve, reject) => {
    const child = execFile("minisign", args, { encoding: "utf8" }, (error, stdout, stderr) => {
      // A string code is a failure to start it (ENOENT); a number, its exit status.
      if (typeof error?.code === "string") reject(error);
      else resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr });
    });
    // minisign reads a password from its standard input when that is no terminal;
    // one that needs none may exit before reading it, which is no failure.
    child.stdin!.on("error", (e: NodeJS.ErrnoException) => {
      if (e.code !== "EPIPE") reject(e);
    });
    child.stdin!.end(input);
  });
}

const lastLine = (text: string) => text.split(/\r?\n/).filter((l) => l.trim() !== "").at(-1)?.trim() ?? "";

// Bytes 2-3 of a secret key name its key derivation: "Sc" when encrypted.
function isEncrypted(secretKeyText: string): boolean {
  return Buffer.from(lastLine(secretKeyText), "base64").subarray(2, 4).toString() === "Sc";
}

/** Writes a new key pair into `dir`; without a password the secret key is stored in the clear. */
export async function generateKeyPair(dir: string, password: string | null): Promise<GeneratedKey> {
  const secretKeyPath = join(dir, "folioray-update.key");
  const publicKeyPath = join(dir, "folioray-update.pub");
  const args = ["-G", "-p", publicKeyPath, "-s", secretKeyPath];
  const run = await minisign(password === null ? [...args, "-W"] : args, password === null ? "" : `${password}\n${password}\n`);
  if (run.code !== 0) throw new SigningError(`minisign non ha creato la chiave: ${run.stderr.trim()}`);
  const publicKey = await readFile(publicKeyPath, "utf8");
  // minisign writes the id without leading zeros, so one key in sixteen has fewer digits.
  const keyId = (/public key ([0-9A-F]{1,16})\b/.exec(publicKey)?.[1] ?? "").padStart(16, "0");
  return { secretKeyPath, publicKeyPath, password, keyId, publicKeyLine: lastLine(publicKey) };
}

/** The text of the .minisig file that signs `path` with this trusted comment. */
export async function signFile(key: SigningKey, path: string, trustedComment: string): Promise<string> {
  if (/[\r\n]/.test(trustedComment)) throw new SigningError("Il commento fidato deve stare su una riga");
  const encrypted = isEncrypted(await readFile(key.secretKeyPath, "utf8"));
  if (encrypted && key.password === null) throw new SigningError("La chiave segreta è cifrata: imposta FOLIORAY_SIGNING_PASSWORD");
  const dir = await mkdtemp(join(tmpdir(), "folioray-sign-"));
  try {
    const signaturePath = join(dir, "file.minisig");
    const run = await minisign(
      ["-S", "-s", key.secretKeyPath, "-x", signaturePath, "-t", trustedComment, "-m", path],
      encrypted ? `${key.password}\n` : "",
    );
    if (run.code !== 0) {
      if (/wrong password/i.test(run.stderr)) throw new SigningError("Password errata o chiave segreta danneggiata");
      if (/secret key/i.test(run.stderr)) throw new SigningError("Chiave segreta minisign non valida");
      throw new SigningError(`minisign non ha firmato ${path}: ${run.stderr.trim()}`);
    }
    return await readFile(signaturePath, "utf8");
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** Checks a .minisig text against the file with `minisign -V`; returns its trusted comment. */
export async function verifyFile(publicKeyLine: string, signatureText: string, path: string): Promise<string> {
  const dir = await mkdtemp(join(tmpdir(), "folioray-verify-"));
  try {
    const signaturePath = join(dir, "file.minisig");
    await writeFile(signaturePath, signatureText);
    const run = await minisign(["-V", "-Q", "-P", publicKeyLine, "-x", signaturePath, "-m", path]);
    if (run.code !== 0) throw new SigningError(`Firma rifiutata: ${run.stderr.trim()}`);
    return run.stdout.replace(/\r?\n$/, "");
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

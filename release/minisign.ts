// minisign's key and signature files, so that releases can be signed here
// or with minisign itself, and checked by either. Signatures are always the
// prehashed kind ("ED": Ed25519 over the BLAKE2b-512 of the file).

import { createHash, createPrivateKey, createPublicKey, generateKeyPairSync, randomBytes, scrypt, sign, verify } from "node:crypto";
import { createReadStream } from "node:fs";
import { blake2b } from "./blake2b";

const ED25519_PKCS8_PREFIX = Buffer.from("302e020100300506032b657004220420", "hex");
const ED25519_SPKI_PREFIX = Buffer.from("302a300506032b6570032100", "hex");

/** minisign's own defaults for encrypting a secret key (scrypt, about 1 GiB). */
export const KDF_OPSLIMIT = 33554432n;
export const KDF_MEMLIMIT = 1073741824n;

export interface KeyPair {
  keyId: Buffer; // 8 bytes
  publicKey: Buffer; // 32 bytes
  secretKey: Buffer; // 64 bytes: seed and public key, as libsodium keeps it
}

export class SigningError extends Error {}

/** minisign shows a key id as 16 upper-case hex digits, last byte first. */
export function formatKeyId(keyId: Buffer): string {
  return Buffer.from(keyId).reverse().toString("hex").toUpperCase();
}

export function generateKeyPair(): KeyPair {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const seed = Buffer.from(privateKey.export({ format: "jwk" }).d as string, "base64url");
  const pub = Buffer.from(publicKey.export({ format: "jwk" }).x as string, "base64url");
  return { keyId: randomBytes(8), publicKey: pub, secretKey: Buffer.concat([seed, pub]) };
}

export function publicKeyLine(pair: Pick<KeyPair, "keyId" | "publicKey">): string {
  return Buffer.concat([Buffer.from("Ed"), pair.keyId, pair.publicKey]).toString("base64");
}

export function publicKeyFile(pair: Pick<KeyPair, "keyId" | "publicKey">): string {
  return `untrusted comment: minisign public key ${formatKeyId(pair.keyId)}\n${publicKeyLine(pair)}\n`;
}

/** The public key in a .pub file's text, or in its base64 line alone. */
export function parsePublicKey(text: string): Pick<KeyPair, "keyId" | "publicKey"> {
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== "");
  const raw = Buffer.from(lines.at(-1)?.trim() ?? "", "base64");
  if (raw.length !== 42 || raw.subarray(0, 2).toString() !== "Ed") throw new SigningError("Chiave pubblica minisign non valida");
  return { keyId: raw.subarray(2, 10), publicKey: raw.subarray(10, 42) };
}

// libsodium's mapping of (opslimit, memlimit) onto scrypt's N, r and p,
// which is how minisign derives the key that encrypts a secret key.
function scryptParams(opslimit: bigint, memlimit: bigint): { N: number; r: number; p: number } {
  const ops = opslimit < 32768n ? 32768n : opslimit;
  const r = 8n;
  let nLog2 = 1n;
  let p = 1n;
  if (ops < memlimit / 32n) {
    const maxN = ops / (r * 4n);
    for (nLog2 = 1n; nLog2 < 63n; nLog2++) if (1n << nLog2 > maxN / 2n) break;
  } else {
    const maxN = memlimit / (r * 128n);
    for (nLog2 = 1n; nLog2 < 63n; nLog2++) if (1n << nLog2 > maxN / 2n) break;
    let maxrp = ops / 4n / (1n << nLog2);
    if (maxrp > 0x3fffffffn) maxrp = 0x3fffffffn;
    p = maxrp / r;
  }
  return { N: Number(1n << nLog2), r: Number(r), p: Number(p) };
}

// Seconds of work at minisign's limits: off the event loop.
function keyStream(password: string, salt: Buffer, opslimit: bigint, memlimit: bigint, length: number): Promise<Buffer> {
  const { N, r, p } = scryptParams(opslimit, memlimit);
  return new Promise((resolve, reject) =>
    scrypt(Buffer.from(password, "utf8"), salt, length, { N, r, p, maxmem: 2 * 128 * N * r + (1 << 20) }, (e, key) =>
      e ? reject(e) : resolve(key),
    ),
  );
}

function checksum(keyId: Buffer, secretKey: Buffer): Buffer {
  return Buffer.from(blake2b(Buffer.concat([Buffer.from("Ed"), keyId, secretKey]), 32));
}

const xor = (a: Buffer, b: Buffer) => Buffer.from(a.map((byte, i) => byte ^ b[i]));

/**
 * The secret key file. With a password it is encrypted as minisign does it;
 * without one it is stored in the clear, like `minisign -G -W`.
 */
export async function secretKeyFile(
  pair: KeyPair,
  password: string | null,
  limits: { opslimit: bigint; memlimit: bigint } = { opslimit: KDF_OPSLIMIT, memlimit: KDF_MEMLIMIT },
): Promise<string> {
  const keynum = Buffer.concat([pair.keyId, pair.secretKey, checksum(pair.keyId, pair.secretKey)]);
  const salt = randomBytes(32);
  const kdfLimits = Buffer.alloc(16);
  let kdf = Buffer.alloc(2);
  let stored = keynum;
  if (password !== null) {
    kdf = Buffer.from("Sc");
    kdfLimits.writeBigUInt64LE(limits.opslimit, 0);
    kdfLimits.writeBigUInt64LE(limits.memlimit, 8);
    stored = xor(keynum, await keyStream(password, salt, limits.opslimit, limits.memlimit, keynum.length));
  }
  const raw = Buffer.concat([Buffer.from("Ed"), kdf, Buffer.from("B2"), salt, kdfLimits, stored]);
  const comment = password === null ? "minisign secret key (not encrypted)" : "minisign encrypted secret key";
  return `untrusted comment: ${comment}\n${raw.toString("base64")}\n`;
}

/** Reads a secret key file; an encrypted one needs its password. */
export async function parseSecretKey(text: string, password: string | null): Promise<KeyPair> {
  const lines = text.split(/\r?\n/).filter((l) => l.trim() !== "");
  const raw = Buffer.from(lines.at(-1)?.trim() ?? "", "base64");
  if (raw.length !== 158 || raw.subarray(0, 2).toString() !== "Ed" || raw.subarray(4, 6).toString() !== "B2")
    throw new SigningError("Chiave segreta minisign non valida");
  const kdf = raw.subarray(2, 4);
  let keynum = raw.subarray(54, 158);
  if (kdf.toString() === "Sc") {
    if (password === null) throw new SigningError("La chiave segreta è cifrata: imposta FOLIORAY_SIGNING_PASSWORD");
    const salt = raw.subarray(6, 38);
    const opslimit = raw.readBigUInt64LE(38);
    const memlimit = raw.readBigUInt64LE(46);
    keynum = xor(keynum, await keyStream(password, salt, opslimit, memlimit, keynum.length));
  } else if (!kdf.equals(Buffer.alloc(2))) {
    throw new SigningError("Chiave segreta minisign con una cifratura sconosciuta");
  }
  const keyId = keynum.subarray(0, 8);
  const secretKey = keynum.subarray(8, 72);
  if (!checksum(keyId, secretKey).equals(keynum.subarray(72, 104)))
    throw new SigningError("Password errata o chiave segreta danneggiata");
  return { keyId, publicKey: secretKey.subarray(32, 64), secretKey };
}

function ed25519Sign(secretKey: Buffer, message: Buffer): Buffer {
  const key = createPrivateKey({ key: Buffer.concat([ED25519_PKCS8_PREFIX, secretKey.subarray(0, 32)]), format: "der", type: "pkcs8" });
  return sign(null, message, key);
}

function ed25519Verify(publicKey: Buffer, message: Buffer, signature: Buffer): boolean {
  const key = createPublicKey({ key: Buffer.concat([ED25519_SPKI_PREFIX, publicKey]), format: "der", type: "spki" });
  return verify(null, message, key, signature);
}

export async function fileDigest(path: string): Promise<Buffer> {
  const hash = createHash("blake2b512");
  for await (const chunk of createReadStream(path)) hash.update(chunk as Buffer);
  return hash.digest();
}

/** The text of a .minisig file for a file with this BLAKE2b-512 digest. */
export function signDigest(pair: KeyPair, digest: Buffer, trustedComment: string): string {
  if (/[\r\n]/.test(trustedComment)) throw new SigningError("Il commento fidato deve stare su una riga");
  const signature = ed25519Sign(pair.secretKey, digest);
  const global = ed25519Sign(pair.secretKey, Buffer.concat([signature, Buffer.from(trustedComment, "utf8")]));
  const line = Buffer.concat([Buffer.from("ED"), pair.keyId, signature]).toString("base64");
  return `untrusted comment: signature from minisign secret key\n${line}\ntrusted comment: ${trustedComment}\n${global.toString("base64")}\n`;
}

/** Checks a .minisig text against a digest; returns its trusted comment. */
export function verifyDigest(key: Pick<KeyPair, "keyId" | "publicKey">, signatureText: string, digest: Buffer): string {
  const lines = signatureText.split(/\r?\n/).filter((l) => l !== "");
  if (lines.length !== 4 || !lines[2].startsWith("trusted comment: ")) throw new SigningError("Firma minisign illeggibile");
  const raw = Buffer.from(lines[1], "base64");
  if (raw.length !== 74 || raw.subarray(0, 2).toString() !== "ED") throw new SigningError("Firma minisign illeggibile");
  if (!raw.subarray(2, 10).equals(key.keyId)) throw new SigningError("Firma fatta con un'altra chiave");
  const signature = raw.subarray(10);
  const comment = lines[2].slice("trusted comment: ".length);
  if (!ed25519Verify(key.publicKey, digest, signature)) throw new SigningError("La firma non corrisponde al file");
  if (!ed25519Verify(key.publicKey, Buffer.concat([signature, Buffer.from(comment, "utf8")]), Buffer.from(lines[3], "base64")))
    throw new SigningError("Il commento fidato è stato alterato");
  return comment;
}

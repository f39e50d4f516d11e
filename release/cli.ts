// The sign-update script's commands; see sign-update.ts for their use.

import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { signRelease, hostPlatform, type UpdateManifest } from "./manifest";
import { generateKeyPair } from "./minisign";

function options(args: string[]): Map<string, string | true> {
  const out = new Map<string, string | true>();
  for (let i = 0; i < args.length; i++) {
    const name = args[i];
    if (!name.startsWith("--")) throw new Error(`Argomento inatteso: ${name}`);
    const next = args[i + 1];
    if (next === undefined || next.startsWith("--")) out.set(name.slice(2), true);
    else out.set(name.slice(2), args[++i]);
  }
  return out;
}

function required(opts: Map<string, string | true>, name: string): string {
  const value = opts.get(name);
  if (typeof value !== "string") throw new Error(`Manca --${name}`);
  return value;
}

function optional(opts: Map<string, string | true>, name: string): string | undefined {
  const value = opts.get(name);
  return typeof value === "string" ? value : undefined;
}

const password = (): string | null => process.env.FOLIORAY_SIGNING_PASSWORD || null;

async function keygen(opts: Map<string, string | true>): Promise<void> {
  const dir = required(opts, "out-dir");
  const pass = password();
  if (pass === null && opts.get("no-password") !== true)
    throw new Error("Imposta FOLIORAY_SIGNING_PASSWORD per cifrare la chiave segreta, oppure passa --no-password");
  const secretPath = join(dir, "folioray-update.key");
  if (existsSync(secretPath)) throw new Error(`${secretPath} esiste già: non la sovrascrivo`);
  mkdirSync(dir, { recursive: true });
  const key = await generateKeyPair(dir, pass);
  console.log(`Chiave ${key.keyId}: segreta in ${key.secretKeyPath}, pubblica in ${key.publicKeyPath}`);
  console.log(`FOLIORAY_UPDATE_PUBKEY=${key.publicKeyLine}`);
}

async function signCommand(opts: Map<string, string | true>): Promise<void> {
  const packagePath = required(opts, "package");
  const key = { secretKeyPath: required(opts, "key"), password: password() };
  const manifestPath = optional(opts, "manifest") ?? join(dirname(packagePath), "latest.json");
  const notesFile = optional(opts, "notes-file");
  const previous = existsSync(manifestPath) ? (JSON.parse(readFileSync(manifestPath, "utf8")) as UpdateManifest) : null;
  const { signature, manifest } = await signRelease(
    key,
    {
      packagePath,
      version: required(opts, "version"),
      url: required(opts, "url"),
      platform: optional(opts, "platform") ?? hostPlatform(),
      notes: notesFile ? readFileSync(notesFile, "utf8").trimEnd() : optional(opts, "notes"),
      pubDate: optional(opts, "pub-date"),
    },
    previous,
  );
  writeFileSync(`${packagePath}.minisig`, signature);
  writeFileSync(manifestPath, JSON.stringify(manifest, null, 2) + "\n");
  console.log(`Firmato ${packagePath} (${manifest.version}); manifesto in ${manifestPath}`);
}

/** Runs one command of the script; throws with an Italian message when it cannot. */
export async function runCli(argv: string[]): Promise<void> {
  const [command, ...rest] = argv;
  if (command === "keygen") return keygen(options(rest));
  if (command === "sign") return signCommand(options(rest));
  throw new Error("Uso: sign-update.ts keygen --out-dir DIR | sign --key FILE --package FILE --version V --url URL");
}

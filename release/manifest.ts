// The release feed's latest.json and the signature that binds a package to
// its version and platform.

import { basename } from "node:path";
import { signFile, type SigningKey } from "./minisign";

export interface PackageEntry {
  url: string;
  /** The text of the package's .minisig file. */
  signature: string;
}

export interface UpdateManifest {
  version: string;
  notes: string;
  pub_date: string;
  platforms: Record<string, PackageEntry>;
}

export interface ReleaseInput {
  packagePath: string;
  version: string;
  /** Where the feed serves the package. */
  url: string;
  /** Manifest key of the package, e.g. "linux-x86_64". */
  platform: string;
  notes?: string;
  /** RFC 3339; now when absent. */
  pubDate?: string;
}

// Semantic Versioning 2.0, with the leading "v" that the app also accepts.
const SEMVER =
  /^v?(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$/;

export function isSemanticVersion(text: string): boolean {
  return SEMVER.test(text);
}

/** The manifest key of the machine running this script. */
export function hostPlatform(): string {
  const os = process.platform === "win32" ? "windows" : process.platform;
  const arch = { x64: "x86_64", arm64: "aarch64", ia32: "i686", arm: "armv7" }[process.arch as string] ?? process.arch;
  return `${os}-${arch}`;
}

/**
 * The signed comment the app insists on: it names the version and the
 * platform, so an old package cannot be offered as a new one.
 */
export function releaseComment(version: string, platform: string, fileName: string, now = new Date()): string {
  const file = fileName.replace(/\s/g, "_");
  return `timestamp:${Math.floor(now.getTime() / 1000)}\tfile:${file}\tversion:${version}\tplatform:${platform}`;
}

/**
 * Signs the package and returns its signature with the manifest that offers
 * it. A manifest of the same version keeps its other platforms; one of
 * another version is replaced.
 */
export async function signRelease(
  key: SigningKey,
  input: ReleaseInput,
  previous: UpdateManifest | null = null,
): Promise<{ signature: string; manifest: UpdateManifest }> {
  if (!isSemanticVersion(input.version)) throw new Error(`Versione non valida: "${input.version}" (serve MAJOR.MINOR.PATCH)`);
  if (!/^https?:\/\/./.test(input.url)) throw new Error(`Indirizzo non valido: "${input.url}" (serve http o https)`);
  if (!/^[a-z0-9]+-[a-z0-9_]+$/.test(input.platform)) throw new Error(`Piattaforma non valida: "${input.platform}"`);
  const signature = await signFile(key, input.packagePath, releaseComment(input.version, input.platform, basename(input.packagePath)));
  const same = previous?.version === input.version ? previous : null;
  const manifest: UpdateManifest = {
    version: input.version,
    notes: input.notes ?? same?.notes ?? "",
    pub_date: input.pubDate ?? same?.pub_date ?? new Date().toISOString().replace(/\.\d{3}Z$/, "Z"),
    platforms: { ...(same?.platforms ?? {}), [input.platform]: { url: input.url, signature } },
  };
  return { signature, manifest };
}

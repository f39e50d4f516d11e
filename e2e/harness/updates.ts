// A release feed of our own on 127.0.0.1 for the update stories: it serves
// latest.json and a real, small Debian package signed with the release
// tooling, and can hold the package half-way so the progress bar is seen,
// send it slowly, fall silent, or serve a manifest that is not one.
import { execFileSync, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server, type ServerResponse } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { hostPlatform, signRelease, type UpdateManifest } from "../../release/manifest";
import { generateKeyPair, type GeneratedKey } from "../../release/minisign";
import type { Session } from "./webdriver";

export interface FeedRequest {
  path: string;
  at: number;
}

/** A slow server: `chunk` bytes every `everyMs`; with `stallAfter`, silence from that byte on. */
export interface Pace {
  chunk: number;
  everyMs: number;
  stallAfter?: number;
}

export interface SignedRelease {
  packageName: string;
  manifest: UpdateManifest;
  bytes: Buffer;
}

/** Builds a throwaway .deb named `packageName`: dpkg-deb, uncompressed, with `payloadBytes` of noise. */
export function buildDeb(packageName: string, version: string, payloadBytes: number): Buffer {
  const dir = mkdtempSync(join(tmpdir(), "folioray-e2e-deb-"));
  try {
    const root = join(dir, "root");
    mkdirSync(join(root, "DEBIAN"), { recursive: true });
    mkdirSync(join(root, "usr/share", packageName), { recursive: true });
    writeFileSync(
      join(root, "DEBIAN/control"),
      `Package: ${packageName}\nVersion: ${version}\nArchitecture: all\nMaintainer: Folioray e2e <e2e@localhost>\nDescription: throwaway package of the update stories\n`,
    );
    writeFileSync(join(root, "usr/share", packageName, "payload.bin"), randomBytes(payloadBytes));
    execFileSync("dpkg-deb", ["--root-owner-group", "-Znone", "--build", root, join(dir, "out.deb")], { stdio: "ignore" });
    return readFileSync(join(dir, "out.deb"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function debInstalled(packageName: string): boolean {
  const r = spawnSync("dpkg-query", ["-W", "-f=${Status}", packageName], { encoding: "utf8" });
  return r.status === 0 && r.stdout.includes("install ok installed");
}

/** The files in the app's update download folder (partial ones end in ".part-…"). */
export function downloadedFiles(home: string): string[] {
  const dir = join(home, ".cache/folioray/updates");
  return existsSync(dir) ? readdirSync(dir) : [];
}

export function purgeDeb(packageName: string): void {
  spawnSync("dpkg", ["--purge", packageName], { stdio: "ignore" });
}

export class UpdateFeed {
  readonly requests: FeedRequest[] = [];
  /** Package downloads whose client went before the whole body was sent. */
  abandoned = 0;
  private manifest = "";
  private pkg: Buffer = Buffer.alloc(0);
  private hold: Promise<void> | null = null;
  private pace: Pace | null = null;

  private constructor(
    private readonly server: Server,
    readonly port: number,
    readonly key: GeneratedKey,
    private readonly keyDir: string,
  ) {}

  static async start(): Promise<UpdateFeed> {
    const keyDir = mkdtempSync(join(tmpdir(), "folioray-e2e-key-"));
    const key = await generateKeyPair(keyDir, null);
    let self: UpdateFeed | undefined;
    const server = createServer((req, res) => {
      const feed = self!;
      const path = req.url ?? "";
      feed.requests.push({ path, at: Date.now() });
      if (path === "/latest.json") {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(feed.manifest);
      } else if (path === "/pkg.deb") {
        const body = feed.pkg;
        const hold = feed.hold;
        const pace = feed.pace;
        res.writeHead(200, { "content-type": "application/vnd.debian.binary-package", "content-length": body.length });
        if (pace) {
          feed.sendPaced(res, body, pace);
          return;
        }
        if (!hold) {
          res.end(body);
          return;
        }
        const half = Math.floor(body.length / 2);
        res.write(body.subarray(0, half));
        void hold.then(() => res.end(body.subarray(half)));
      } else {
        res.writeHead(404).end();
      }
    });
    server.listen(0, "127.0.0.1");
    await once(server, "listening");
    const address = server.address();
    if (!address || typeof address === "string") throw new Error("no address");
    self = new UpdateFeed(server, address.port, key, keyDir);
    return self;
  }

  private sendPaced(res: ServerResponse, body: Buffer, pace: Pace): void {
    let sent = 0;
    let ended = false;
    const timer = setInterval(() => {
      const until = Math.min(body.length, sent + pace.chunk, pace.stallAfter ?? body.length);
      if (until > sent) res.write(body.subarray(sent, until));
      sent = until;
      if (sent === body.length) {
        ended = true;
        clearInterval(timer);
        res.end();
      }
    }, pace.everyMs);
    res.on("close", () => {
      clearInterval(timer);
      if (!ended) this.abandoned++;
    });
  }

  get url(): string {
    return `http://127.0.0.1:${this.port}/latest.json`;
  }

  /** The environment that points the app at this feed and its key. */
  get env(): Record<string, string> {
    return { FOLIORAY_UPDATE_URL: this.url, FOLIORAY_UPDATE_PUBKEY: this.key.publicKeyLine };
  }

  /**
   * Publishes a .deb of this version, signed by the release tooling with the
   * feed's key, or with `signedBy` (a key the app does not trust).
   */
  async publish(
    version: string,
    packageName: string,
    notes: string,
    options: { payloadBytes?: number; signedBy?: GeneratedKey } = {},
  ): Promise<SignedRelease> {
    const payloadBytes = options.payloadBytes ?? 600_000;
    const dir = mkdtempSync(join(tmpdir(), "folioray-e2e-release-"));
    try {
      const bytes = buildDeb(packageName, version, payloadBytes);
      const file = join(dir, `${packageName}_${version}_all.deb`);
      writeFileSync(file, bytes);
      const { manifest } = await signRelease(options.signedBy ?? this.key, {
        packagePath: file,
        version,
        url: `http://127.0.0.1:${this.port}/pkg.deb`,
        platform: hostPlatform(),
        notes,
      });
      this.pkg = bytes;
      this.manifest = JSON.stringify(manifest);
      return { packageName, manifest, bytes };
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  }

  /** Offers a version with no package at all: the "nothing newer" answer when it is not newer. */
  announce(version: string): void {
    this.manifest = JSON.stringify({ version, notes: "", pub_date: "2025-01-01T00:00:00Z", platforms: {} });
  }

  /** A key pair of its own that the app does not trust. */
  async untrustedKey(): Promise<GeneratedKey> {
    const dir = join(this.keyDir, "untrusted");
    mkdirSync(dir, { recursive: true });
    return generateKeyPair(dir, null);
  }

  /** Serves this text as latest.json from now on. */
  serveManifestText(text: string): void {
    this.manifest = text;
  }

  /** Serves the package at this pace from now on; null, at once. */
  setPace(pace: Pace | null): void {
    this.pace = pace;
  }

  /** Serves other bytes than the signed ones from now on. */
  replacePackage(bytes: Buffer): void {
    this.pkg = bytes;
  }

  /** Sends half of the package and waits for the returned release. */
  holdHalfway(): () => void {
    let release!: () => void;
    this.hold = new Promise((r) => (release = r));
    return () => {
      release();
      this.hold = null;
    };
  }

  async stop(): Promise<void> {
    this.server.closeAllConnections();
    await new Promise((r) => this.server.close(r));
    rmSync(this.keyDir, { recursive: true, force: true });
  }
}

export interface UpdateCards {
  /** The cards in their order, by kind: "up-to-date", "check-failed", "available", "downloading", "installed", "failed". */
  kinds: string[];
  title: string | null;
  /** The reason a failure card gives. */
  reason: string | null;
  notes: string | null;
  /** Lines the notes take on screen. */
  notesLines: number | null;
  pct: number | null;
  pctText: string | null;
  text: string;
  box: { right: number; bottom: number; width: number } | null;
}

/** The update cards as drawn at the bottom right. */
export function updateCards(session: Session): Promise<UpdateCards> {
  return session.execute<UpdateCards>(`
    const cards = Array.from(document.querySelectorAll('[data-update-card]'));
    const card = (k) => cards.find((c) => c.dataset.updateCard === k);
    const main = card('available') || card('downloading') || card('installed') || card('failed') || card('check-failed');
    const reason = main && main.querySelector('[data-update-reason]');
    const notes = main && main.querySelector('[data-update-notes]');
    const bar = main && main.querySelector('[role="progressbar"]');
    const stack = cards[0] && cards[0].parentElement.getBoundingClientRect();
    let notesLines = null;
    if (notes) notesLines = Math.round(notes.getBoundingClientRect().height / parseFloat(getComputedStyle(notes).lineHeight));
    return {
      kinds: cards.map((c) => c.dataset.updateCard),
      title: main ? main.querySelector('[data-update-title]').textContent : null,
      reason: reason ? reason.textContent : null,
      notes: notes ? notes.textContent : null,
      notesLines,
      pct: bar ? Number(bar.getAttribute('aria-valuenow')) : null,
      pctText: bar ? main.querySelector('[data-update-pct]').textContent : null,
      text: cards.map((c) => c.innerText.trim()).join('\\n'),
      box: stack ? { right: innerWidth - stack.right, bottom: innerHeight - stack.bottom, width: stack.width } : null,
    };
  `);
}

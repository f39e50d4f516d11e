// Folioray as a user installs it: the Debian package built from this tree,
// installed with apt on this machine (the CI runs these stories as root on
// Debian 12), started from /usr/bin under the test's X server, opened a
// second time with a note, and purged again. Also the source install
// (`make install` / `make uninstall`) into a staging folder.

import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { binary, repoRoot, screenshotDir } from "./harness/app";
import { windowsTitled } from "./harness/desktop";
import { buildVault } from "./harness/notes";
import { PlainApp } from "./harness/plainLaunch";
import { Managed, sleep, waitFor } from "./harness/processes";

const appId = "com.orvel.folioray";
const isRoot = process.getuid?.() === 0;
const version = execFileSync(binary, ["--version"], { encoding: "utf8" }).trim().split(" ")[1];
const arch = execFileSync("dpkg", ["--print-architecture"], { encoding: "utf8" }).trim();
const deb = join(repoRoot, "build", `folioray_${version}_${arch}.deb`);

// Everything a desktop needs to list, start and show the app.
const installedFiles = [
  "/usr/bin/folioray",
  `/usr/share/applications/${appId}.desktop`,
  `/usr/share/metainfo/${appId}.metainfo.xml`,
  `/usr/share/icons/hicolor/32x32/apps/${appId}.png`,
  `/usr/share/icons/hicolor/128x128/apps/${appId}.png`,
  `/usr/share/icons/hicolor/128x128@2/apps/${appId}.png`,
  `/usr/share/icons/hicolor/256x256/apps/${appId}.png`,
  `/usr/share/icons/hicolor/scalable/apps/${appId}.svg`,
];

function run(command: string, args: string[], options: { cwd?: string; env?: NodeJS.ProcessEnv } = {}): string {
  const r = spawnSync(command, args, { cwd: options.cwd ?? repoRoot, env: options.env ?? process.env, encoding: "utf8", timeout: 600_000 });
  if (r.status !== 0) throw new Error(`${command} ${args.join(" ")} failed (${r.status}):\n${r.stdout}\n${r.stderr}`);
  return r.stdout;
}

function installed(): boolean {
  return spawnSync("dpkg-query", ["-W", "-f=${Status}", "folioray"], { encoding: "utf8" }).stdout.includes("install ok installed");
}

// Another process may hold the package lock (apt on a shared machine): wait for it.
const aptOptions = ["-y", "-q", "-o", "DPkg::Lock::Timeout=300"];

function grab(name: string): string {
  mkdirSync(screenshotDir, { recursive: true });
  const file = join(screenshotDir, `${name}.png`);
  run(join(repoRoot, "build/grab_window"), [file], { env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY } });
  return file;
}

describe("the Debian package", () => {
  beforeAll(() => {
    // The package of the program these stories test, built once.
    rmSync(deb, { force: true });
    run("cpack", ["-G", "DEB"], { cwd: join(repoRoot, "build/cmake") });
  }, 600_000);

  it("carries the program, its menu entry, icons and metadata, and names what it needs to run", () => {
    const fields = (name: string) => run("dpkg-deb", ["--field", deb, name]).trim();
    expect(fields("Package")).toBe("folioray");
    expect(fields("Version")).toBe(version);
    const depends = fields("Depends");
    for (const need of ["libwebkit2gtk-4.1-0", "libsecret-1-0", "libcurl4", "libsodium23", "fonts-noto-color-emoji", "gnome-keyring | org.freedesktop.secrets"])
      expect(depends).toContain(need);
    const contents = run("dpkg-deb", ["--contents", deb]);
    for (const file of installedFiles) expect(contents).toContain(`.${file}`);
    // The program in the package is stripped, not the build's debugging copy.
    expect(run("sh", ["-c", `dpkg-deb --fsys-tarfile "${deb}" | tar -xO ./usr/bin/folioray | file -`])).toMatch(/, stripped/);
  });

  describe.skipIf(!isRoot)("installed on this machine", () => {
    let home: string;
    let app: PlainApp | null = null;

    beforeAll(() => {
      if (installed()) throw new Error("folioray is already installed here; these stories install and purge their own copy");
      home = mkdtempSync(join(tmpdir(), "folioray-e2e-deb-"));
      for (const d of [".local/share", ".cache", ".config"]) mkdirSync(join(home, d), { recursive: true });
      buildVault(join(home, "Note"), {
        "germoglio.md": "# Un germoglio 🌱\n\nEmoji a colori: 🌿 🍀 ✅ 🚀\n\n- [x] installato con apt\n",
        "seconda.md": "# Seconda\n",
      });
    }, 60_000);

    afterAll(async () => {
      await app?.kill();
      if (installed()) spawnSync("apt-get", ["purge", ...aptOptions, "folioray"], { stdio: "ignore", env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
      if (home) rmSync(home, { recursive: true, force: true });
    }, 600_000);

    it("installs with apt into the system's menu and icon theme", () => {
      run("apt-get", ["install", ...aptOptions, "--no-install-recommends", deb], { env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
      expect(installed()).toBe(true);
      for (const file of installedFiles) expect(existsSync(file), file).toBe(true);
      run("desktop-file-validate", [`/usr/share/applications/${appId}.desktop`]);
      // The menu finds it by the MIME types it opens.
      expect(run("sh", ["-c", "grep -h folioray /usr/share/applications/mimeinfo.cache || true"])).toContain(`${appId}.desktop`);
    }, 600_000);

    it("the installed program opens its window on a note, and a second launch hands over to it", async () => {
      app = await PlainApp.launch(home, "/usr/bin/folioray", [join(home, "Note", "germoglio.md")]);
      expect(windowsTitled("Folioray")).toHaveLength(1);

      const second = new Managed(spawn("/usr/bin/folioray", ["seconda.md"], { env: app.env, cwd: join(home, "Note"), stdio: ["ignore", "pipe", "pipe"] }));
      await waitFor("the second launch to hand over and end", () => !second.running, 20000);
      expect(second.child.exitCode, second.output).toBe(0);
      expect(windowsTitled("Folioray")).toHaveLength(1);
      // Back to the first note for the picture: the colour emoji font came with the package.
      const third = new Managed(spawn("/usr/bin/folioray", [join(home, "Note", "germoglio.md")], { env: app.env, stdio: ["ignore", "pipe", "pipe"] }));
      await waitFor("the third launch to end", () => !third.running, 20000);
      expect(third.child.exitCode, third.output).toBe(0);
      await sleep(1500); // the note loads and the preview renders; the picture is for a person
      grab("package-installed-window");
      expect(app.running).toBe(true);
      await app.close();
      app = null;
    }, 180_000);

    it("purges without leaving the program or its menu entry behind", () => {
      run("apt-get", ["purge", ...aptOptions, "folioray"], { env: { ...process.env, DEBIAN_FRONTEND: "noninteractive" } });
      expect(installed()).toBe(false);
      for (const file of installedFiles) expect(existsSync(file), file).toBe(false);
    }, 600_000);
  });
});

describe("make install and make uninstall", () => {
  it("put the program, menu entry, icons and metadata under PREFIX in DESTDIR, and take them away again", () => {
    const stage = mkdtempSync(join(tmpdir(), "folioray-e2e-stage-"));
    const manifest = join(stage, "manifest.txt");
    try {
      const vars = [`DESTDIR=${stage}`, "PREFIX=/usr", `INSTALL_MANIFEST=${manifest}`];
      run("make", ["--no-print-directory", "install", ...vars]);
      for (const file of installedFiles) expect(existsSync(join(stage, file)), file).toBe(true);
      const staged = execFileSync(join(stage, "usr/bin/folioray"), ["--version"], { encoding: "utf8" });
      expect(staged).toBe(`Folioray ${version}\n`);
      run("make", ["--no-print-directory", "uninstall", ...vars]);
      const left = run("find", [stage, "-type", "f"]).trim();
      expect(left).toBe("");
      expect(existsSync(manifest)).toBe(false);
    } finally {
      rmSync(stage, { recursive: true, force: true });
    }
  }, 300_000);
});

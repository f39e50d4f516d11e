import { mkdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { deskSize } from "./harness/fixtures";
import { hostCall, rawMessage } from "./harness/bridge";
import { buildVault, reopenWith } from "./harness/notes";
import { sleep } from "./harness/processes";

describe("the window opens on the embedded interface and the bridge answers", () => {
  let app: App;
  // The file commands reach the vault the page opened.
  let vault: string;
  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "Documenti/vault"), {});
    await reopenWith(app, { vault, active: null });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("shows the interface titled Folioray and keeps its minimum size", async () => {
    expect(await app.session.title()).toBe("Folioray");
    expect(await app.session.execute("return document.documentElement.lang")).toBe("it");
    // The engine feature the host turns on: the editor parses ahead of the view in idle time.
    expect(await app.session.execute("return typeof requestIdleCallback")).toBe("function");
    await app.session.setWindowRect({ width: 500, height: 300 });
    await sleep(300);
    const rect = await app.session.windowRect();
    expect(rect.width).toBeGreaterThanOrEqual(900);
    expect(rect.height).toBeGreaterThanOrEqual(600);
    await app.session.setWindowRect(deskSize);
    await app.screenshot("foundation-window");
  });

  it("round-trips a note through the file-system commands", async () => {
    const dir = join(vault, "nuova/cartella");
    expect(await hostCall(app.session, "fs_mkdir", { path: dir, options: { recursive: true } })).toEqual({ ok: true, value: null });
    const file = join(dir, "nota è.md");
    expect((await hostCall(app.session, "fs_write_text_file", { path: file, data: "# Ciao 😀\n" })).ok).toBe(true);
    expect(await hostCall(app.session, "fs_exists", { path: file })).toMatchObject({ ok: true, value: true });
    expect(await hostCall(app.session, "fs_read_dir", { path: dir })).toEqual({
      ok: true,
      value: [{ name: "nota è.md", isDirectory: false, isFile: true, isSymlink: false }],
    });
    const read = await hostCall(app.session, "fs_read_text_file", { path: file });
    expect(read.ok && Buffer.from(read.bytes ?? []).toString("utf8")).toBe("# Ciao 😀\n");
    await hostCall(app.session, "fs_write_text_file", { path: file, data: "x" });
    expect(readFileSync(file, "utf8")).toBe("x");
  });

  it("returns a file that is not UTF-8 as its bytes", async () => {
    const file = join(vault, "binary.md");
    writeFileSync(file, Buffer.from([0x61, 0xff, 0xfe, 0xc3, 0x28, 0x0a]));
    const read = await hostCall(app.session, "fs_read_text_file", { path: file });
    expect(read).toMatchObject({ ok: true, bytes: [0x61, 0xff, 0xfe, 0xc3, 0x28, 0x0a] });
  });

  it("refuses paths outside the scope, also through .. and symlinks", async () => {
    mkdirSync(join(app.home, "links"), { recursive: true });
    symlinkSync("/etc", join(app.home, "links/etc"));
    const attempts = ["/etc/hostname", join(app.home, "../../etc/hostname"), join(app.home, "links/etc/hostname"), "relative.md"];
    for (const path of attempts) {
      const r = await hostCall(app.session, "fs_read_text_file", { path });
      expect(r.ok, path).toBe(false);
      expect(!r.ok && r.error).toMatch(/^Percorso non (consentito|valido)/);
    }
    const write = await hostCall(app.session, "fs_write_text_file", { path: join(app.home, "links/etc/folioray-pwned"), data: "x" });
    expect(write.ok).toBe(false);
  });

  it("refuses dialog_confirm, unknown commands, bad arguments and malformed messages", async () => {
    expect(await hostCall(app.session, "dialog_confirm", { message: "?" })).toEqual({ ok: false, error: "Comando dialog_confirm non consentito" });
    expect(await hostCall(app.session, "rm_rf", {})).toEqual({ ok: false, error: "Comando rm_rf non consentito" });
    const missing = await hostCall(app.session, "fs_exists", {});
    expect(!missing.ok && missing.error).toMatch(/`path`.*`fs_exists`/);
    const wrongType = await hostCall(app.session, "fs_exists", { path: 42 });
    expect(!wrongType.ok && wrongType.error).toMatch(/`path`.*`fs_exists`.*intero/);
    for (const message of ["{not json", "[]", JSON.stringify({ args: {} }), 17]) {
      const r = await rawMessage(app.session, message);
      expect(r.ok, String(message)).toBe(false);
      expect(!r.ok && r.error).toMatch(/^Messaggio non valido/);
    }
  });

  it("delivers events to page listeners in order and refuses bad event names", async () => {
    const result = await app.session.evaluate<{ seen: unknown[]; after: unknown[]; bad: string }>(`
      const api = window.__FOLIORAY_API__;
      const seen = [];
      const unlisten = await api.listen("e2e:ping", (e) => seen.push([e.event, e.payload]));
      for (let n = 1; n <= 3; n++) await api.emit("e2e:ping", { n });
      await new Promise((r) => setTimeout(r, 100));
      unlisten();
      const after = seen.length;
      await api.emit("e2e:ping", { n: 4 });
      await new Promise((r) => setTimeout(r, 100));
      let bad = "";
      try { await api.listen("e2e ping", () => {}); } catch (e) { bad = e; }
      return { seen, after: [after, seen.length], bad };
    `);
    expect(result.seen).toEqual([
      ["e2e:ping", { n: 1 }],
      ["e2e:ping", { n: 2 }],
      ["e2e:ping", { n: 3 }],
    ]);
    expect(result.after).toEqual([3, 3]);
    expect(result.bad).toMatch(/`event`.*`event_listen`/);
  });

  it("keeps local storage across a restart", async () => {
    await app.session.execute("localStorage.setItem('fol:e2e', JSON.stringify({ kept: true }))");
    await app.restart();
    expect(await app.session.execute("return localStorage.getItem('fol:e2e')")).toBe('{"kept":true}');
  });

  it("never runs script that arrives as markup, and never navigates away", async () => {
    await app.session.execute(`
      window.__ran = [];
      const host = document.createElement('div');
      host.id = 'e2e-injected';
      host.innerHTML = '<img src="data:," onerror="window.__ran.push(\\'onerror\\')"><a id="e2e-link" href="https://example.invalid/">link</a>';
      document.body.appendChild(host);
      const s = document.createElement('script');
      s.textContent = "window.__ran.push('inline')";
      document.body.appendChild(s);
    `);
    await sleep(300);
    expect(await app.session.execute("return window.__ran")).toEqual([]);
    expect(app.log).toMatch(/Content Security Policy/);
    const before = await app.session.execute<string>("return location.href");
    await app.session.click(await app.session.find("#e2e-link"));
    await sleep(500);
    expect(await app.session.execute<string>("return location.href")).toBe(before);
    await app.session.execute("document.getElementById('e2e-injected').remove()");
  });

  it("lets the page finish its work before the window closes", async () => {
    const marker = join(vault, "flushed-on-close.txt");
    await app.session.execute(`
      const path = arguments[0];
      window.__FOLIORAY_API__.onBeforeClose(async () => {
        await new Promise((r) => setTimeout(r, 700));
        await window.__FOLIORAY_API__.invoke("fs_write_text_file", { path, data: "flushed" });
      });`, marker);
    await app.restart();
    expect(readFileSync(marker, "utf8")).toBe("flushed");
  });
});

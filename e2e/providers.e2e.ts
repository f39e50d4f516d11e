// Other providers and the Avanzate tab in the real app: a local
// OpenAI-compatible server added in the settings, its models listed, a run
// streamed to its end at no cost, one stopped, its failures in Italian, a
// comparison beside an Anthropic model; a proxy, the idle time-out and the
// debug log, against loopback peers of ours.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness/app";
import { settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { launchAtDesk } from "./harness/desk";
import { buildVault, reopenWith, waitForEditorText } from "./harness/notes";
import { OpenAiServer } from "./harness/openaiServer";
import { waitFor } from "./harness/processes";
import { MockProvider } from "./harness/provider";
import { LoopbackProxy } from "./harness/proxy";
import { openSettingsTab, shownRunner } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { UpdateFeed } from "./harness/updates";
import { Keys } from "./harness/webdriver";

const KEY = "sk-ant-e2e-provider-segreta-9f3";

async function clickButton(app: App, scope: string, label: string): Promise<void> {
  await app.session.click(await app.session.findButton(scope, label));
}

/** Replaces a field's text by typing, as a user does. */
async function typeInto(app: App, css: string, text: string): Promise<void> {
  const field = await app.session.find(css);
  await app.session.click(field);
  await app.session.keys(["a"], [Keys.Control]);
  await app.session.keys([Keys.Backspace]);
  await app.session.type(text);
}

/** Picks an option of the select matching `css` the way a change by the user arrives. */
async function choose(app: App, css: string, value: string): Promise<void> {
  await app.session.execute(
    `const s = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);
     s.dispatchEvent(new Event('change', { bubbles: true }));`,
    css,
    value,
  );
}

async function openSettings(app: App, tab: string): Promise<void> {
  await app.session.keys([","], [Keys.Control]);
  await openSettingsTab(app.session, tab);
}

async function closeSettings(app: App): Promise<void> {
  await app.session.keys([Keys.Escape]);
  await waitFor("the settings to close", () => app.session.execute<boolean>("return !document.querySelector('[role=dialog][aria-label=Impostazioni]') || null"));
}

async function runNote(app: App): Promise<void> {
  await app.session.keys(["r"], [Keys.Control]);
}

function filesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesUnder(path));
    else if (entry.isFile()) out.push(path);
  }
  return out;
}

describe("other providers and the network settings", () => {
  let app: App;
  let local: OpenAiServer;
  let anthropic: MockProvider;
  let proxy: LoopbackProxy;
  let feed: UpdateFeed;

  beforeAll(async () => {
    local = await OpenAiServer.start();
    anthropic = await MockProvider.start();
    proxy = await LoopbackProxy.start();
    feed = await UpdateFeed.start();
    app = await launchAtDesk({ env: { FOLIORAY_API_URL: anthropic.url, ...feed.env } });
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: KEY })).toEqual({ ok: true, value: null });
    const vault = buildVault(join(app.home, "vault"), { "domanda.md": "Dimmi una curiosità sui gatti." });
    await app.session.execute("localStorage.setItem('fol:rightPanel', '\"runner\"')");
    await reopenWith(app, { vault, active: join(vault, "domanda.md") });
    await waitForEditorText(app.session, "Dimmi una curiosità sui gatti.");
  });
  afterAll(async () => {
    await app?.quit();
    await Promise.all([local?.stop(), anthropic?.stop(), proxy?.stop(), feed?.stop()]);
  });

  it("adds a local server in the settings, lists its models and runs one to its end at no cost", async () => {
    await openSettings(app, "Provider");
    await clickButton(app, '[role="dialog"]', "Server locale");
    await typeInto(app, 'section[aria-label="Nuovo provider"] input[id$="-baseUrl"]', local.baseUrl);
    await clickButton(app, 'section[aria-label="Nuovo provider"]', "Aggiungi provider");
    await clickButton(app, 'section[data-user-provider="locale"]', "Elenca modelli");
    await waitFor("the listed models", () =>
      app.session.execute<string | null>("const l = document.querySelector('[aria-label=\"Modelli di Server locale\"]'); return l && l.textContent.includes('qwen2.5:7b') ? l.textContent : null"),
    );
    expect(local.modelRequests.length).toBe(1);
    await settledScreenshot(app, "providers-local-added");

    const model = await openSettingsTab(app.session, "Modello");
    expect(model.model!.options).toContain("llama3.2:3b — locale, $0");
    await choose(app, '[role="dialog"] select', "locale::llama3.2:3b");
    await closeSettings(app);

    local.plan({ kind: "stream", text: "I gatti dormono fino a sedici ore al giorno.", promptTokens: 14, completionTokens: 11 });
    await runNote(app);
    const done = await waitForSnapshot("the local answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("sedici"));
    expect(done.body).toContain("sedici ore");
    expect(done.stats).toMatch(/^14 tok in · 11 tok out · /);
    expect(done.cost).toBe("$0.00 · locale");
    const sent = local.requests.at(-1)!;
    expect(sent.url).toBe("/v1/chat/completions");
    expect(sent.json).toMatchObject({
      model: "llama3.2:3b",
      messages: [{ role: "user", content: "Dimmi una curiosità sui gatti." }],
      stream: true,
      stream_options: { include_usage: true },
    });
    // No key is needed, none is sent, the Anthropic one least of all.
    expect(sent.headers.authorization).toBeUndefined();
    expect(sent.body).not.toContain(KEY);
  });

  it("stops a local stream mid-way: the server sees the connection close", async () => {
    let open!: () => void;
    const hold = new Promise<void>((r) => (open = r));
    local.plan({ kind: "stream", text: "", pieces: ["Primo pezzo. ", "Secondo pezzo."], hold, holdAfter: 1 });
    const closed = local.closedByClient;
    await runNote(app);
    await waitForSnapshot("the first piece", () => shownRunner(app.session), (r) => r.kind === "running" && r.body.includes("Primo"));
    await app.session.keys([Keys.Escape]);
    await waitFor("the server to see the client go", async () => (local.closedByClient > closed ? true : null));
    open();
    const stopped = await shownRunner(app.session);
    expect(stopped.body).not.toContain("Secondo");
  });

  it("says in Italian what a refused key and a server that does not answer mean", async () => {
    local.plan({ kind: "status", status: 401, body: JSON.stringify({ error: { message: "Invalid API key" } }) });
    await runNote(app);
    const refused = await waitForSnapshot("the 401", () => shownRunner(app.session), (r) => r.kind === "error");
    expect(refused.errorMessage).toMatch(/401|chiave/i);

    // The same provider on a port where nothing listens.
    const dead = `http://127.0.0.1:${local.port + 1}/v1`;
    await app.session.execute(
      `const list = JSON.parse(localStorage.getItem('fol:providers'));
       list.push({ id: 'spento', name: 'Server spento', protocol: 'openai-compatible', baseUrl: arguments[0], keyRequired: false, models: [{ id: 'm', name: 'm' }] });
       localStorage.setItem('fol:providers', JSON.stringify(list));
       localStorage.setItem('fol:model', JSON.stringify('spento::m'));`,
      dead,
    );
    await app.restart();
    await waitForEditorText(app.session, "Dimmi una curiosità sui gatti.");
    await runNote(app);
    const down = await waitForSnapshot("the refused connection", () => shownRunner(app.session), (r) => r.kind === "error");
    expect(down.errorMessage).toBe(`Il server locale non risponde su ${dead}.`);
  });

  it("compares an Anthropic model beside a local one", async () => {
    await app.session.execute("localStorage.setItem('fol:model', JSON.stringify('claude-sonnet-4-6'))");
    await app.restart();
    await waitForEditorText(app.session, "Dimmi una curiosità sui gatti.");
    await clickButton(app, 'aside[aria-label="Runner"] [role="tablist"]', "Confronta modelli");
    await choose(app, 'select[aria-label="Modello 2"]', "locale::qwen2.5:7b");
    anthropic.plan({ kind: "stream", text: "Risposta dal modello Anthropic.", inputTokens: 10, outputTokens: 5 });
    local.plan({ kind: "stream", text: "Risposta dal server locale.", promptTokens: 10, completionTokens: 5 });
    await clickButton(app, 'aside[aria-label="Runner"]', "Avvia confronto");
    const columns = await waitFor("both columns done", () =>
      app.session.execute<string[] | null>(
        "const c = [...document.querySelectorAll('section[data-run-status]')]; return c.length === 2 && c.every((s) => s.dataset.runStatus === 'done' && s.innerText.includes('Risposta dal')) ? c.map((s) => s.innerText) : null",
      ),
    );
    expect(columns[0]).toContain("Risposta dal modello Anthropic.");
    expect(columns[1]).toContain("Risposta dal server locale.");
    expect(columns[1]).toContain("$0.00 · locale");
    await settledScreenshot(app, "providers-compare");
    await clickButton(app, 'aside[aria-label="Runner"] [role="tablist"]', "Esecuzione");
  });

  it("sends runs and the update check through the proxy set in Avanzate, and nothing with Nessun proxy", async () => {
    await openSettings(app, "Avanzate");
    await app.session.execute(
      "[...document.querySelectorAll('[role=dialog] label')].find((l) => l.textContent === 'Questo proxy').querySelector('input').click()",
    );
    await typeInto(app, 'input[aria-label="Indirizzo del proxy"]', proxy.url());
    await waitFor("the proxy stored", () =>
      app.session.execute<boolean>("return JSON.parse(localStorage.getItem('fol:network')).proxyUrl === arguments[0] || null", proxy.url()),
    );
    await closeSettings(app);

    anthropic.plan({ kind: "stream", text: "Attraverso il proxy." });
    await runNote(app);
    await waitForSnapshot("the answer through the proxy", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("proxy"));
    expect(proxy.targets().some((t) => t.includes(`127.0.0.1:${new URL(anthropic.url).port}`))).toBe(true);
    // Whatever the feed answers, the check reached it through the proxy.
    const checks = feed.requests.length;
    await hostCall(app.session, "updater_check");
    expect(feed.requests.length).toBe(checks + 1);
    expect(proxy.targets().some((t) => t.includes(new URL(feed.url).host))).toBe(true);

    await openSettings(app, "Avanzate");
    await app.session.execute(
      "[...document.querySelectorAll('[role=dialog] label')].find((l) => l.textContent === 'Nessun proxy').querySelector('input').click()",
    );
    await waitFor("no proxy stored", () => app.session.execute<boolean>("return JSON.parse(localStorage.getItem('fol:network')).proxyMode === 'none' || null"));
    await closeSettings(app);
    const seen = proxy.requests.length;
    anthropic.plan({ kind: "stream", text: "Diretto." });
    await runNote(app);
    await waitForSnapshot("the direct answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("Diretto"));
    await hostCall(app.session, "updater_check");
    expect(proxy.requests.length).toBe(seen);
  });

  it("ends a stalled stream with the idle time-out's message", async () => {
    await app.session.execute(
      "const n = JSON.parse(localStorage.getItem('fol:network')); n.idleTimeoutSeconds = 2; localStorage.setItem('fol:network', JSON.stringify(n));",
    );
    await app.restart();
    await waitForEditorText(app.session, "Dimmi una curiosità sui gatti.");
    const never = new Promise<void>(() => {});
    anthropic.plan({ kind: "stream", text: "", pieces: ["Inizio. ", "mai"], hold: never, holdAfter: 1 });
    await runNote(app);
    const failed = await waitForSnapshot("the idle time-out", () => shownRunner(app.session), (r) => r.kind === "error", 30000);
    expect(failed.errorMessage).toBe("Nessun dato dal server per 2 secondi: trasferimento interrotto.");
    // What had arrived stays.
    expect(failed.body).toContain("Inizio.");
  });

  it("with the debug log on, writes requests but never the key, under its cap", async () => {
    await app.session.execute(
      "const n = JSON.parse(localStorage.getItem('fol:network')); n.debugLog = true; n.idleTimeoutSeconds = 120; localStorage.setItem('fol:network', JSON.stringify(n));",
    );
    await app.restart();
    await waitForEditorText(app.session, "Dimmi una curiosità sui gatti.");
    anthropic.plan({ kind: "stream", text: "Registrata." });
    for (let i = 0; i < 5; i++) {
      const sent = anthropic.requests.length;
      await runNote(app);
      await waitFor("the run's request", async () => (anthropic.requests.length > sent ? true : null));
      await waitForSnapshot("the run's end", () => shownRunner(app.session), (r) => r.kind === "done");
    }
    const logs = join(app.home, ".local/state/folioray/logs");
    const log = await waitFor("the log file", async () => {
      try {
        const text = readFileSync(join(logs, "http.log"), "utf8");
        return text.includes("/v1/messages") ? text : null;
      } catch {
        return null;
      }
    });
    expect(log).toMatch(/POST/);
    // The keyring is where the key belongs; nothing else may hold it.
    for (const file of filesUnder(app.home)) {
      if (file.includes("/.local/share/keyrings/") || statSync(file).size > 50 * 1024 * 1024) continue;
      expect(readFileSync(file).includes(KEY), file).toBe(false);
    }
    const total = readdirSync(logs).reduce((sum, f) => sum + statSync(join(logs, f)).size, 0);
    expect(total).toBeLessThanOrEqual(2 * 1024 * 1024);
  });
});

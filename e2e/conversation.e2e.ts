// Conversations and the provider's newer abilities in the real app, against
// a loopback provider: a follow-up turn, reasoning shown collapsed, prompt
// cache counts and their cost, the account's own model list, an answer cut
// by the token limit and continued, and a refusal that says why.
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness/app";
import { settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { buildVault, reopenWith, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import type { MockProvider } from "./harness/provider";
import { launchWithProvider, openSettingsTab, settingsDialog, shownRunner } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

interface SentBody {
  messages: { role: string; content: unknown }[];
  model: string;
  system?: unknown;
  thinking?: unknown;
  output_config?: unknown;
  temperature?: number;
}

const lastBody = (provider: MockProvider) => provider.requests.at(-1)!.json as SentBody;

async function openNote(app: App, vault: string, name: string, text: string): Promise<void> {
  buildVault(vault, { [name]: text });
  await reopenWith(app, { vault, active: join(vault, name) });
  await waitForEditorText(app.session, text);
}

async function run(app: App, provider: MockProvider): Promise<void> {
  const sent = provider.requests.length;
  await app.session.keys(["r"], [Keys.Control]);
  await waitFor("the run's request", async () => (provider.requests.length > sent ? true : null));
}

const done = (app: App) => waitForSnapshot("the finished answer", () => shownRunner(app.session), (r) => r.kind === "done");

describe("conversations and the provider's newer abilities", () => {
  let app: App;
  let provider: MockProvider;
  let vault: string;

  beforeAll(async () => {
    ({ app, provider } = await launchWithProvider());
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-conv" })).toEqual({ ok: true, value: null });
    vault = join(app.home, "vault");
    await app.session.execute("localStorage.setItem('fol:rightPanel', '\"runner\"')");
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("a follow-up sends the three turns in order and the runner shows the thread", async () => {
    await openNote(app, vault, "ricorsione.md", "Spiega la ricorsione.");
    provider.plan({ kind: "stream", text: "Una funzione che chiama se stessa." });
    await run(app, provider);
    await done(app);

    provider.plan({ kind: "stream", text: "fatt(n) = n * fatt(n - 1)" });
    const field = await app.session.find('textarea[aria-label="Rispondi"]');
    await app.session.click(field);
    await app.session.type("Un esempio?");
    const sent = provider.requests.length;
    await app.session.keys([Keys.Enter]);
    await waitFor("the follow-up's request", async () => (provider.requests.length > sent ? true : null));
    expect(lastBody(provider).messages).toEqual([
      { role: "user", content: "Spiega la ricorsione." },
      { role: "assistant", content: "Una funzione che chiama se stessa." },
      { role: "user", content: "Un esempio?" },
    ]);
    const answer = await waitForSnapshot("the second answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("fatt(n)"));
    // The earlier turns stay above the new answer.
    expect(answer.body).toContain("Un esempio?");
    expect(answer.body).toContain("Una funzione che chiama se stessa.");
    const stored = await app.session.execute<{ turns?: unknown[] }[]>("return JSON.parse(localStorage.getItem('fol:history'))");
    expect(stored[0].turns).toHaveLength(4);
    await settledScreenshot(app, "conversation-follow-up");
  });

  it("reasoning asked in the front matter streams into a collapsed section and counts in the cost", async () => {
    await openNote(app, vault, "pensa.md", "---\nthinking: high\n---\nQuanto fa 17 × 23?");
    provider.plan({ kind: "stream", text: "391", thinking: ["17 × 20 = 340, ", "17 × 3 = 51, ", "340 + 51 = 391."], inputTokens: 20, outputTokens: 1000 });
    await run(app, provider);
    const body = lastBody(provider);
    expect(body.thinking).toEqual({ type: "adaptive" });
    expect(body.output_config).toEqual({ effort: "high" });
    const shown = await done(app);
    const thinking = await app.session.execute<{ open: boolean; text: string } | null>(
      "const d = document.querySelector('[data-testid=\"runner-thinking\"]'); return d ? { open: d.open, text: d.textContent } : null",
    );
    expect(thinking).toEqual({ open: false, text: "Ragionamento17 × 20 = 340, 17 × 3 = 51, 340 + 51 = 391." });
    // Sonnet: 20 in at $3/M, 1000 out (reasoning included) at $15/M.
    expect(shown.cost).toBe("$0.0151");
  });

  it("a setting the model refuses with reasoning on is caught before any request", async () => {
    await openNote(app, vault, "fredda.md", "---\nthinking: low\ntemperature: 0.2\n---\nCiao");
    const sent = provider.requests.length;
    await app.session.keys(["r"], [Keys.Control]);
    await waitFor("the refusal's toast", () =>
      app.session.execute<string | null>("const t = document.querySelector('[data-toast]'); return t && t.textContent.includes('temperatura deve essere 1') ? t.textContent : null"),
    );
    expect(provider.requests.length).toBe(sent);
  });

  it("the prompt cache marks the stable part and shows its counts and their cost", async () => {
    await app.session.execute("localStorage.setItem('fol:promptCache', 'true')");
    await openNote(app, vault, "cache.md", "Contesto lungo e stabile.\n<!-- cache -->\nDomanda variabile.");
    provider.plan({ kind: "stream", text: "Risposta.", inputTokens: 10, outputTokens: 5, cacheCreation: 1000, cacheRead: 2000 });
    await run(app, provider);
    expect(lastBody(provider).messages).toEqual([
      {
        role: "user",
        content: [
          { type: "text", text: "Contesto lungo e stabile.\n", cache_control: { type: "ephemeral" } },
          { type: "text", text: "Domanda variabile." },
        ],
      },
    ]);
    const shown = await done(app);
    expect(shown.stats).toContain("1.000 cache scritti");
    expect(shown.stats).toContain("2.000 cache letti");
    // Sonnet: 10 × 3 + 5 × 15 + 1000 × 3.75 + 2000 × 0.3, per million.
    expect(shown.cost).toBe("$0.0045");
    await app.session.execute("localStorage.setItem('fol:promptCache', 'false')");
  });

  it("the account's model list offers a model the catalogue lacks, whose cost is not known", async () => {
    provider.models = [
      { id: "claude-opus-4-7", display_name: "Claude Opus 4.7" },
      { id: "claude-nuovo-9", display_name: "Claude Nuovo 9" },
    ];
    await app.session.keys([","], [Keys.Control]);
    await openSettingsTab(app.session, "Modello");
    const dialog = await waitForSnapshot(
      "the account's models",
      () => settingsDialog(app.session),
      (d) => d?.model?.options.includes("Claude Nuovo 9 — prezzo non noto") === true,
    );
    expect(dialog!.model!.options).toContain("Claude Opus 4.7 — $15/M in · $75/M out");
    expect(provider.modelRequests.length).toBeGreaterThan(0);
    await app.session.execute(
      "const s = document.querySelector('[role=dialog] select'); const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set; set.call(s, 'claude-nuovo-9'); s.dispatchEvent(new Event('change', { bubbles: true }));",
    );
    await waitFor("the chosen model stored", () => app.session.execute<boolean>("return localStorage.getItem('fol:model') === '\"claude-nuovo-9\"' || null"));
    await app.session.keys([Keys.Escape]);
    await openNote(app, vault, "nuovo.md", "Ciao, nuovo modello.");
    provider.plan({ kind: "stream", text: "Salve." });
    await run(app, provider);
    expect(lastBody(provider).model).toBe("claude-nuovo-9");
    const shown = await done(app);
    expect(shown.cost).toBe("prezzo non noto");
    await app.session.execute("localStorage.setItem('fol:model', '\"claude-sonnet-4-6\"')");
    await reopenWith(app, {});
  });

  it("an answer cut by the token limit says so, and Continua sends it as the last turn and appends the rest", async () => {
    await openNote(app, vault, "lungo.md", "Elenca dieci città.");
    provider.plan({ kind: "stream", text: "Roma, Milano, ", stopReason: "max_tokens" });
    await run(app, provider);
    await done(app);
    const notice = await app.session.execute<string>("return document.querySelector('[data-ending=\"truncated\"]').textContent");
    expect(notice).toContain("Risposta troncata: limite di token raggiunto");
    provider.plan({ kind: "stream", text: " Napoli, Torino." });
    const sent = provider.requests.length;
    await app.session.click(await app.session.findButton('[data-ending="truncated"]', "Continua"));
    await waitFor("the continuation's request", async () => (provider.requests.length > sent ? true : null));
    expect(lastBody(provider).messages).toEqual([
      { role: "user", content: "Elenca dieci città." },
      { role: "assistant", content: "Roma, Milano," },
    ]);
    const whole = await waitForSnapshot("the appended answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("Torino"));
    expect(whole.body).toContain("Roma, Milano, Napoli, Torino.");
  });

  it("a refusal without text says the model refused, with its explanation", async () => {
    await openNote(app, vault, "rifiuto.md", "Una richiesta che il modello rifiuta.");
    provider.plan({ kind: "stream", text: "", pieces: [], stopReason: "refusal", stopDetails: { explanation: "La richiesta viola le norme d'uso." } });
    await run(app, provider);
    await done(app);
    const refusal = await app.session.execute<string>("return document.querySelector('[data-ending=\"refused\"]').textContent");
    expect(refusal).toBe("Il modello ha rifiutato la richiesta.La richiesta viola le norme d'uso.");
    await settledScreenshot(app, "conversation-refusal");
  });
});

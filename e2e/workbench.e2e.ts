// The runner as a prompt workbench, in the real app against a loopback
// provider: a note's front matter as its run settings, its variables filled
// at run time, test cases, two models side by side, the exact token count
// before a run, and a history entry run again.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { App } from "./harness/app";
import { settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { buildVault, reopenWith, waitForEditorText } from "./harness/notes";
import { waitFor } from "./harness/processes";
import type { MockProvider, ProviderPlan } from "./harness/provider";
import { launchWithProvider, openHistoryMenu, pickHistoryItem, storedHistory, waitForToast } from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const note = [
  "---",
  "title: Riassunto",
  "model: claude-opus-4-7",
  "temperature: 0.2",
  "system: Sei un redattore attento.",
  "---",
  "Riassumi {{testo}} in tre righe per {{pubblico}}.",
  "",
].join("\n");

function gate(): { promise: Promise<void>; open: () => void } {
  let open!: () => void;
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
}

interface RunBody {
  model: string;
  max_tokens: number;
  temperature: number;
  system?: string;
  stream: boolean;
  messages: { role: string; content: string }[];
}

const bodies = (provider: MockProvider, from = 0) => provider.requests.slice(from).map((r) => r.json as RunBody);

/** Types `text` into the field whose accessible name is `label`, replacing what it held. */
async function fill(app: App, label: string, text: string): Promise<void> {
  const field = await app.session.find(`textarea[aria-label="${label}"]`);
  await app.session.click(field);
  await app.session.keys(["a"], [Keys.Control]);
  await app.session.keys([Keys.Backspace]);
  for (const [i, line] of text.split("\n").entries()) {
    if (i > 0) await app.session.keys([Keys.Enter]);
    if (line !== "") await app.session.type(line);
  }
  await waitFor(`the field ${label} to hold the text`, () =>
    app.session.execute<boolean>("return document.querySelector(arguments[0]).value === arguments[1] || null", `textarea[aria-label="${label}"]`, text),
  );
}

async function clickButton(app: App, scope: string, label: string): Promise<void> {
  await app.session.click(await app.session.findButton(scope, label));
}

async function openTab(app: App, label: string): Promise<void> {
  await clickButton(app, 'aside[aria-label="Runner"] [role="tablist"]', label);
  await waitFor(`the tab ${label}`, () =>
    app.session.execute<boolean>(
      "return [...document.querySelectorAll('[role=tab]')].some((t) => t.textContent === arguments[0] && t.getAttribute('aria-selected') === 'true') || null",
      label,
    ),
  );
}

interface CaseRow {
  status: string | null;
  answer: string;
  stats: string | null;
}

function caseRows(app: App): Promise<CaseRow[]> {
  return app.session.execute<CaseRow[]>(`
    return [...document.querySelectorAll('[data-testid="case-row"]')].map((row) => {
      const result = row.querySelector('[data-testid="case-result"]');
      const answer = row.querySelector('[data-testid="case-answer"]');
      const stats = row.querySelector('[data-testid="case-stats"]');
      return { status: result ? result.dataset.runStatus : null, answer: answer ? answer.textContent : '', stats: stats ? stats.textContent : null };
    });
  `);
}

interface Column {
  label: string;
  status: string;
  body: string;
  cost: string | null;
}

function columns(app: App): Promise<Column[]> {
  return app.session.execute<Column[]>(`
    return [...document.querySelectorAll('aside[aria-label="Runner"] section[data-run-status]')].map((s) => {
      const cost = s.querySelector('[data-testid="runner-cost"]');
      return {
        label: s.getAttribute('aria-label'),
        status: s.dataset.runStatus,
        body: s.querySelector('[data-testid="run-column-body"]').innerText,
        cost: cost ? cost.textContent : null,
      };
    });
  `);
}

function tokenLine(app: App): Promise<{ kind: string; tokens: string | null; text: string } | null> {
  return app.session.execute(`
    const line = document.querySelector('[data-testid="runner-token-count"]');
    if (!line) return null;
    const tokens = line.querySelector('[data-testid="runner-input-tokens"]');
    return { kind: line.dataset.count, tokens: tokens ? tokens.textContent : null, text: line.textContent };
  `);
}

describe("the runner as a prompt workbench", () => {
  let app: App;
  let provider: MockProvider;
  let vault: string;
  let notePath: string;

  beforeAll(async () => {
    ({ app, provider } = await launchWithProvider());
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-bench" })).toEqual({ ok: true, value: null });
    vault = buildVault(join(app.home, "vault"), { "riassunto.md": note });
    notePath = join(vault, "riassunto.md");
    await app.session.execute("localStorage.setItem('fol:rightPanel', '\"runner\"')");
    await reopenWith(app, { vault, active: notePath });
    await waitForEditorText(app.session, note);
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("runs a note with its front matter as settings and its variables filled, the note keeping its placeholders", async () => {
    // Both variables are listed, in order, each a field named after it.
    const names = await waitFor("the variables section", () =>
      app.session.execute<string[] | null>(
        "const s = document.querySelector('section[aria-label=\"Variabili\"]'); return s ? [...s.querySelectorAll('textarea')].map((t) => t.getAttribute('aria-label')) : null",
      ),
    );
    expect(names).toEqual(["testo", "pubblico"]);
    const fromNote = await app.session.execute<string>("return document.querySelector('[data-testid=\"runner-note-settings\"]').textContent");
    expect(fromNote).toBe("Dalla nota: model · temperature · system");

    // An empty variable stops the run before any request.
    await app.session.keys(["r"], [Keys.Control]);
    await waitForToast(app.session, "La variabile «testo» è vuota: scrivi un valore in «Variabili» prima di eseguire.");
    expect(provider.requests).toHaveLength(0);

    await fill(app, "testo", "la relazione trimestrale");
    await fill(app, "pubblico", "il consiglio");
    provider.plan({ kind: "stream", text: "Ricavi in crescita, costi stabili, margine in aumento.", inputTokens: 40, outputTokens: 12 });
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot(
      "the answer",
      () => app.session.execute<string>("const b = document.querySelector('[data-testid=\"runner-body\"]'); return b ? b.innerText : ''"),
      (text) => text.includes("margine in aumento"),
    );
    expect(bodies(provider)).toEqual([
      {
        max_tokens: 4096,
        messages: [{ content: "Riassumi la relazione trimestrale in tre righe per il consiglio.\n", role: "user" }],
        model: "claude-opus-4-7",
        stream: true,
        system: "Sei un redattore attento.",
        temperature: 0.2,
      },
    ]);
    expect(readFileSync(notePath, "utf8")).toBe(note);
    await settledScreenshot(app, "workbench-variables");
  });

  it("shows the exact input tokens the provider counted for what would be sent", async () => {
    provider.countTokens = (body) => ((body as { messages: { content: string }[] }).messages[0].content.includes("consiglio") ? 1234 : 1);
    await fill(app, "pubblico", "il consiglio di amministrazione");
    const line = await waitForSnapshot("the exact count", () => tokenLine(app), (l) => l?.kind === "exact" && l.tokens === "1.234");
    // Opus: $15/M in, $75/M out, 4096 tokens at most.
    expect(line!.text).toBe("1.234 token in ingresso · $0.0185 · uscita max $0.3072");
    const counted = provider.countRequests.at(-1)!;
    expect(counted.json).toEqual({
      messages: [{ content: "Riassumi la relazione trimestrale in tre righe per il consiglio di amministrazione.\n", role: "user" }],
      model: "claude-opus-4-7",
      system: "Sei un redattore attento.",
    });
    expect(counted.headers["x-api-key"]).toBe("sk-ant-e2e-bench");
    // One count for the quiet moment after the last key, not one per key.
    const asked = provider.countRequests.length;
    await new Promise((r) => setTimeout(r, 2500));
    expect(provider.countRequests.length).toBe(asked);

    provider.countStatus = 500;
    await fill(app, "pubblico", "i soci");
    const fallback = await waitForSnapshot("the estimate", () => tokenLine(app), (l) => l?.kind === "estimate");
    expect(fallback!.text).toMatch(/^~\d+ token \(stima: conteggio esatto non riuscito: /);
    provider.countStatus = undefined;
  });

  it("runs three test cases into a grid of three answers with their stats", async () => {
    await openTab(app, "Casi di prova");
    await clickButton(app, 'aside[aria-label="Runner"]', "Incolla CSV/TSV");
    await fill(app, "Righe CSV o TSV", "testo,pubblico\nil bilancio,i soci\nla roadmap,il team\nil piano ferie,l'ufficio");
    await clickButton(app, 'aside[aria-label="Runner"]', "Aggiungi righe");
    await waitFor("three cases", async () => ((await caseRows(app)).length === 3 ? true : null));

    const sent = provider.requests.length;
    provider.plan({ kind: "stream", text: "Risposta del caso.", inputTokens: 30, outputTokens: 5, delayMs: 20 });
    await clickButton(app, 'aside[aria-label="Runner"]', "Esegui tutti i casi");
    const rows = await waitForSnapshot("three answers", () => caseRows(app), (r) => r.length === 3 && r.every((row) => row.status === "done"));
    for (const row of rows) {
      expect(row.answer).toBe("Risposta del caso.");
      expect(row.stats).toMatch(/^30 in · 5 out · \d+\.\ds · \$0\.0008$/);
    }
    const prompts = bodies(provider, sent).map((b) => b.messages[0].content);
    expect(prompts.sort()).toEqual(
      [
        "Riassumi il bilancio in tre righe per i soci.\n",
        "Riassumi il piano ferie in tre righe per l'ufficio.\n",
        "Riassumi la roadmap in tre righe per il team.\n",
      ].sort(),
    );
    // The cases live beside the note, not in it.
    expect(readFileSync(notePath, "utf8")).toBe(note);
    await settledScreenshot(app, "workbench-cases");
  });

  it("compares two models side by side: both stream at once, one stops, the other streams to its end", async () => {
    await openTab(app, "Confronta modelli");
    const hold = gate();
    const plan = (word: string): ProviderPlan => ({
      kind: "stream",
      text: "",
      pieces: [`${word} uno. `, `${word} due. `, `${word} tre.`],
      hold: hold.promise,
      holdAfter: 1,
      inputTokens: 50,
      outputTokens: 9,
    });
    provider.plan(plan("PRIMA"), plan("SECONDA"));
    const sent = provider.requests.length;
    const ended = provider.ended;
    await clickButton(app, 'aside[aria-label="Runner"]', "Avvia confronto");
    const live = await waitForSnapshot(
      "two columns streaming",
      () => columns(app),
      (c) => c.length === 2 && c.every((col) => col.status === "running" && col.body.includes("uno.")),
    );
    expect(live.map((c) => c.label)).toEqual(["Claude Opus 4.7", "Claude Sonnet 4.6"]);
    // Both requests are open at the same time.
    expect(provider.requests.length - sent).toBe(2);
    expect(provider.ended).toBe(ended);
    expect(bodies(provider, sent).map((b) => b.model).sort()).toEqual(["claude-opus-4-7", "claude-sonnet-4-6"]);

    await app.session.click(await app.session.find('section[aria-label="Claude Opus 4.7"] button[title="Interrompi (Esc)"]'));
    await waitForSnapshot("the first column stopped", () => columns(app), (c) => c[0].status === "done");
    hold.open();
    const done = await waitForSnapshot("the second column's end", () => columns(app), (c) => c[1].status === "done" && c[1].body.includes("tre."));
    expect(done[0].body).not.toContain("tre.");
    expect(done[1].cost).toMatch(/^\$\d/);
    const total = await app.session.execute<string>("return document.querySelector('[data-testid=\"group-total-cost\"]').textContent");
    expect(total).toMatch(/^Costo totale \$\d/);
    await settledScreenshot(app, "workbench-compare");
  });

  it("shows a history entry's prompt and runs exactly that again with Ripeti", async () => {
    const history = await storedHistory(app.session);
    const first = history.find((r) => r.prompt === "Riassumi la relazione trimestrale in tre righe per il consiglio.\n")!;
    expect(first).toMatchObject({ model: "claude-opus-4-7" });
    const index = history.indexOf(first) + 1;
    await openTab(app, "Esecuzione");
    await openHistoryMenu(app.session);
    await pickHistoryItem(app.session, index);
    const shown = await waitFor("the entry's prompt", () =>
      app.session.execute<string | null>("const p = document.querySelector('[data-testid=\"history-prompt\"]'); return p ? p.textContent : null"),
    );
    expect(shown).toBe(first.prompt);

    const sent = provider.requests.length;
    provider.plan({ kind: "stream", text: "Di nuovo." });
    await clickButton(app, '[data-testid="history-details"]', "Ripeti");
    await waitFor("the repeated request", async () => (provider.requests.length > sent ? true : null));
    expect(provider.requests[sent].body).toBe(provider.requests[0].body);
  });
});

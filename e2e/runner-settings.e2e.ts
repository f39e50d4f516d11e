// The settings dialog in the real app: the API key in the system keyring,
// and the model parameters that reach the loopback provider.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { sleep } from "./harness/processes";
import { MockProvider } from "./harness/provider";
import {
  launchWithProvider,
  openSettingsTab,
  runnerPanel,
  settingsDialog,
  shownRunner,
  storedSettings,
  typePrompt,
  waitForToast,
} from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const key = "sk-ant-e2e-0123456789";

async function keyStored(app: App): Promise<unknown> {
  const r = await hostCall(app.session, "has_api_key", { provider: "anthropic" });
  return r.ok ? r.value : r.error;
}

async function click(app: App, css: string): Promise<void> {
  await app.session.click(await app.session.find(css));
}

const keyInput = 'section[data-provider="anthropic"] input';

async function clickKeyButton(app: App, label: string): Promise<void> {
  for (const b of await app.session.findAll('section[data-provider="anthropic"] button')) {
    if ((await app.session.text(b)).trim() === label) return app.session.click(b);
  }
  throw new Error(`no key button "${label}"`);
}

describe("the settings dialog", () => {
  let app: App;
  let provider: MockProvider;

  beforeAll(async () => {
    ({ app, provider } = await launchWithProvider());
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("opens on Chiavi API with a toast when a run finds no key, and sends nothing", async () => {
    await app.session.keys(["r"], [Keys.Control]);
    await waitForToast(app.session, "Inserisci la chiave Anthropic in Impostazioni → Chiavi API.");
    const dialog = await waitForSnapshot(
      "the keys tab with the status read",
      () => settingsDialog(app.session),
      (s) => s?.key?.status === "⊘ Mancante",
    );
    expect(dialog).toMatchObject({
      activeTab: "Chiavi API",
      tabs: ["Chiavi API", "Provider", "Modello", "Avanzate"],
      heading: "Chiavi API",
      key: {
        inputType: "password",
        inputValue: "",
        placeholder: "sk-ant-...",
        save: { label: "Salva", disabled: true },
        remove: { label: "Rimuovi", disabled: true },
        error: null,
        hint: null,
      },
    });
    expect(provider.requests).toHaveLength(0);
    // The run stopped before the runner panel came up.
    expect(await runnerPanel(app.session)).toBeNull();
    await settledScreenshot(app, "runner-settings-keys-missing");
  });

  it("stores a padded key trimmed in the keyring, then empties and masks the field", async () => {
    await click(app, keyInput);
    await app.session.type("   ");
    // A blank key cannot be saved, not even with Enter.
    let panel = await waitForSnapshot("the blank input", () => settingsDialog(app.session), (s) => s?.key?.inputValue === "   ");
    expect(panel!.key!.save.disabled).toBe(true);
    await app.session.keys([Keys.Enter]);
    await sleep(300);
    expect(await keyStored(app)).toBe(false);

    await app.session.type(`${key}  `);
    await click(app, 'section[data-provider="anthropic"] button[title="Mostra"]');
    panel = await waitForSnapshot("the revealed key", () => settingsDialog(app.session), (s) => s?.key?.inputType === "text");
    expect(panel!.key).toMatchObject({ inputValue: `   ${key}  `, save: { disabled: false } });
    expect(await app.session.find('section[data-provider="anthropic"] button[title="Nascondi"]')).toBeTruthy();

    await clickKeyButton(app, "Salva");
    panel = await waitForSnapshot(
      "the stored key's status",
      () => settingsDialog(app.session),
      (s) => s?.key?.status === "✓ Configurata",
    );
    expect(panel!.key).toMatchObject({
      inputType: "password",
      inputValue: "",
      save: { label: "Salva", disabled: true },
      remove: { label: "Rimuovi", disabled: false },
      error: null,
      hint: "Per cambiare la chiave esistente, incolla quella nuova e premi Salva.",
    });
    expect(await keyStored(app)).toBe(true);
    // The key lives in the keyring only.
    const stored = await storedSettings(app.session);
    expect(Object.values(stored).join("\n")).not.toContain("sk-ant-e2e");
    await settledScreenshot(app, "runner-settings-keys-saved");
  });

  it("removes the key without asking, and the next run asks for one again", async () => {
    await clickKeyButton(app, "Rimuovi");
    const panel = await waitForSnapshot(
      "the missing status",
      () => settingsDialog(app.session),
      (s) => s?.key?.status === "⊘ Mancante",
    );
    expect(panel!.key).toMatchObject({ remove: { disabled: true }, hint: null, error: null });
    expect(await keyStored(app)).toBe(false);
    expect(app.alerts).toEqual([]);

    await click(app, 'button[title="Chiudi (ESC)"]');
    await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);
    await click(app, 'button[title="Esegui prompt (⌘R)"]');
    await waitForSnapshot("the dialog to open again", () => settingsDialog(app.session), (s) => s?.key?.status === "⊘ Mancante");
    expect(provider.requests).toHaveLength(0);

    // Stored again with Enter, for the stories that follow.
    await click(app, keyInput);
    await app.session.type(` ${key} `);
    await app.session.keys([Keys.Enter]);
    await waitForSnapshot(
      "the stored key's status",
      () => settingsDialog(app.session),
      (s) => s?.key?.status === "✓ Configurata",
    );
  });

  it("sends the model, max_tokens, temperature and system prompt chosen in the Modello tab, and the key only as x-api-key", async () => {
    const initial = await openSettingsTab(app.session, "Modello");
    expect(initial).toMatchObject({
      heading: "Modello",
      model: {
        value: "claude-sonnet-4-6",
        groups: ["Anthropic"],
        options: [
          "Claude Opus 4.7 — $15/M in · $75/M out",
          "Claude Sonnet 4.6 — $3/M in · $15/M out",
          "Claude Haiku 4.5 — $0.8/M in · $4/M out",
        ],
      },
      maxTokens: { value: "4096", shown: "4096" },
      temperature: { value: "1", shown: "1.00" },
      systemPrompt: "",
    });

    const options = await app.session.findAll('[role="dialog"] select option');
    await app.session.click(options[2]);
    await waitForSnapshot(
      "Haiku selected",
      () => settingsDialog(app.session),
      (s) => s?.model?.value === "claude-haiku-4-5-20251001",
    );
    // The sliders by keyboard, each focused through its label: Home to the minimum, then steps to the right.
    const labels = await app.session.findAll('[role="dialog"] label');
    for (const label of [labels[1], labels[2]]) {
      await app.session.click(label);
      await app.session.keys([Keys.Home, ...Array(7).fill(Keys.ArrowRight)]);
    }
    await click(app, '[role="dialog"] textarea');
    await app.session.type("  Rispondi sempre in italiano.  ");
    const chosen = await waitForSnapshot(
      "the typed system prompt",
      () => settingsDialog(app.session),
      (s) => s?.systemPrompt === "  Rispondi sempre in italiano.  ",
    );
    expect(chosen).toMatchObject({ maxTokens: { value: "2048", shown: "2048" }, temperature: { value: "0.35", shown: "0.35" } });
    expect(await storedSettings(app.session)).toMatchObject({
      "fol:model": '"claude-haiku-4-5-20251001"',
      "fol:maxTokens": "2048",
      "fol:temperature": "0.35",
      "fol:systemPrompt": '"  Rispondi sempre in italiano.  "',
    });
    await settledScreenshot(app, "runner-settings-model");

    const advanced = await openSettingsTab(app.session, "Avanzate");
    expect(advanced.heading).toBe("Avanzate");
    await settledScreenshot(app, "runner-settings-advanced");

    // Escape closes; Ctrl+, reopens on the tab last shown; a click on the backdrop closes.
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);
    await app.session.keys([","], [Keys.Control]);
    await waitForSnapshot("the dialog on Avanzate", () => settingsDialog(app.session), (s) => s?.activeTab === "Avanzate");
    await app.session.pointerClick(40, 450);
    await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);

    await typePrompt(app, "Che ore sono a Roma?");
    provider.plan({ kind: "stream", text: "Non lo so.", inputTokens: 1000, outputTokens: 500 });
    await app.session.keys(["r"], [Keys.Control]);
    const done = await waitForSnapshot("the run to finish", () => shownRunner(app.session), (r) => r.kind === "done");
    expect(done.model).toBe("Claude Haiku 4.5");
    // 1000 × 0.8 + 500 × 4 per million.
    expect(done.cost).toBe("$0.0028");

    const request = provider.requests.at(-1)!;
    expect(request.json).toEqual({
      max_tokens: 2048,
      messages: [{ content: "Che ore sono a Roma?", role: "user" }],
      model: "claude-haiku-4-5-20251001",
      stream: true,
      system: "  Rispondi sempre in italiano.  ",
      temperature: 0.35,
    });
    expect(request.method).toBe("POST");
    expect(request.url).toBe("/v1/messages");
    expect(request.headers["x-api-key"]).toBe(key);
    expect(request.headers["anthropic-version"]).toBe("2023-06-01");
    expect(request.headers["content-type"]).toBe("application/json");
    const carriers: string[] = [];
    for (let i = 0; i < request.rawHeaders.length; i += 2) {
      if (request.rawHeaders[i + 1].includes("sk-ant-e2e")) carriers.push(request.rawHeaders[i]);
    }
    expect(carriers).toEqual(["x-api-key"]);
    expect(request.body).not.toContain("sk-ant-e2e");
    expect(app.log).not.toContain("sk-ant-e2e");
    expect(Object.values(await storedSettings(app.session)).join("\n")).not.toContain("sk-ant-e2e");
  });

  it("leaves the system prompt out when it is only blanks", async () => {
    await app.session.keys([","], [Keys.Control]);
    await openSettingsTab(app.session, "Modello");
    await click(app, '[role="dialog"] textarea');
    await app.session.keys(["a"], [Keys.Control]);
    await app.session.type("   ");
    await waitForSnapshot("a blank system prompt", () => settingsDialog(app.session), (s) => s?.systemPrompt === "   ");
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);

    const sent = provider.requests.length;
    provider.plan({ kind: "stream", text: "Senza istruzioni di sistema." });
    await app.session.keys(["r"], [Keys.Control]);
    await waitForSnapshot(
      "the run to finish",
      () => shownRunner(app.session),
      (r) => r.kind === "done" && r.body.includes("Senza istruzioni"),
    );
    expect(provider.requests).toHaveLength(sent + 1);
    expect(provider.requests.at(-1)!.json).not.toHaveProperty("system");
  });

  it("keeps sending a stored model the catalogue no longer lists, shown by its id with its price not known", async () => {
    await app.session.execute("localStorage.setItem('fol:model', JSON.stringify('claude-legacy-1'))");
    await app.restart();
    await app.session.keys([","], [Keys.Control]);
    const dialog = await openSettingsTab(app.session, "Modello");
    // The account's list lacks it, so it is offered by its id, its price not known.
    expect(dialog.model!.value).toBe("claude-legacy-1");
    expect(dialog.model!.selectedText).toBe("claude-legacy-1 — prezzo non noto");
    await app.session.keys([Keys.Escape]);
    await waitForSnapshot("the dialog to close", () => settingsDialog(app.session), (s) => s === null);
    expect((await storedSettings(app.session))["fol:model"]).toBe('"claude-legacy-1"');

    provider.plan({ kind: "stream", text: "Risposta da un modello ritirato.", inputTokens: 5000, outputTokens: 5000 });
    await app.session.keys(["r"], [Keys.Control]);
    const done = await waitForSnapshot("the run to finish", () => shownRunner(app.session), (r) => r.kind === "done");
    // Not $0.00: that would be a wrong figure.
    expect(done).toMatchObject({ model: "claude-legacy-1", cost: "prezzo non noto" });
    expect((provider.requests.at(-1)!.json as { model: string }).model).toBe("claude-legacy-1");
    await settledScreenshot(app, "runner-settings-legacy-model");
  });
});


// Running the editor's text as a prompt in the real app, against a loopback
// stand-in for the provider: the streamed answer and its statistics,
// failures, a run started over another, the history and its restart.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { caretToDocumentEnd, editorSnapshot, settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { clipboardText } from "./harness/desktop";
import { sleep, waitFor } from "./harness/processes";
import { MockProvider, type ProviderPlan } from "./harness/provider";
import {
  clickRunnerButton,
  executionIds,
  historyMenu,
  launchWithProvider,
  openHistoryMenu,
  pickHistoryItem,
  recordExecutionIds,
  runnerPanel,
  shownRunner,
  storedHistory,
  type StoredRecord,
  typePrompt,
  waitForToast,
} from "./harness/runner";
import { waitForSnapshot } from "./harness/snapshot";
import { Keys } from "./harness/webdriver";

const prompt = "Spiega la ricorsione in tre punti.";

// The answer in the deltas the provider sends; the stream can be held after any of them.
const pieces = [
  "## Ricorsione\n\n",
  "Una funzione ricorsiva chiama se stessa ",
  "su un problema più piccolo.\n\n",
  "1. Caso base: la ricorsione si ferma.\n",
  "2. Passo ricorsivo: il problema si riduce.\n",
  "3. Ogni chiamata attende la successiva.\n\n",
  "```js\nconst fatt = (n) => (n <= 1 ? 1 : n * fatt(n - 1));\n```\n",
];
const answer = pieces.join("");

function gate(): { promise: Promise<void>; open: () => void } {
  let open!: () => void;
  const promise = new Promise<void>((r) => (open = r));
  return { promise, open };
}

function stream(plan: Omit<Extract<ProviderPlan, { kind: "stream" }>, "kind" | "text"> & { pieces: string[] }): ProviderPlan {
  return { kind: "stream", text: plan.pieces.join(""), ...plan };
}

async function pressRun(app: App): Promise<void> {
  await app.session.keys(["r"], [Keys.Control]);
}

/** The prompt text each request carried. */
function sentPrompts(provider: MockProvider): string[] {
  return provider.requests.map((r) => (r.json as { messages: { content: string }[] }).messages[0].content);
}

/**
 * Waits until the history stops changing, so a late second report would have
 * landed. The history is stored just after the run shows as done; where its
 * length stays the same, `newest` (the last run's prompt) tells it was.
 */
async function settledHistory(app: App, length: number, newest?: string): Promise<StoredRecord[]> {
  const history = await waitFor(`a history of ${length}`, async () => {
    const h = await storedHistory(app.session);
    return h.length === length && (newest === undefined || h[0]?.prompt === newest) ? h : null;
  });
  await sleep(500);
  const again = await storedHistory(app.session);
  expect(again).toEqual(history);
  return again;
}

describe("running the document as a prompt", () => {
  let app: App;
  let provider: MockProvider;

  beforeAll(async () => {
    ({ app, provider } = await launchWithProvider());
    expect(await hostCall(app.session, "save_api_key", { provider: "anthropic", key: "sk-ant-e2e-runner" })).toEqual({ ok: true, value: null });
    await recordExecutionIds(app.session);
  });
  afterAll(async () => {
    await app?.quit();
    await provider?.stop();
  });

  it("streams the answer into the runner on Ctrl+R, then shows tokens, duration and cost", async () => {
    await typePrompt(app, prompt);
    // The map is the first right panel; a run brings up the runner.
    expect(await runnerPanel(app.session)).toBeNull();
    const hold = gate();
    provider.plan(stream({ pieces, hold: hold.promise, holdAfter: 3, inputTokens: 1200, outputTokens: 350 }));
    await pressRun(app);

    const streaming = await waitForSnapshot(
      "the first three deltas",
      () => shownRunner(app.session),
      (r) => r.kind === "running" && r.body.includes("più piccolo"),
    );
    expect(streaming.body).not.toContain("Caso base");
    expect(streaming.model).toBe("Claude Sonnet 4.6");
    expect(streaming.buttons).toEqual([
      { label: "Copia", disabled: false },
      { label: "Inserisci sotto", disabled: true },
      { label: "Sostituisci doc", disabled: true },
    ]);
    expect(streaming.stats).toBeNull();
    // The clock runs while the answer streams.
    const later = await waitForSnapshot(
      "the elapsed time to move on",
      () => shownRunner(app.session),
      (r) => r.elapsed !== streaming.elapsed,
    );
    expect(parseFloat(later.elapsed!)).toBeGreaterThan(parseFloat(streaming.elapsed!));
    expect(await app.session.findAll('button[title="Interrompi (Esc)"]')).toHaveLength(1);
    await settledScreenshot(app, "runner-streaming");

    hold.open();
    const done = await waitForSnapshot(
      "the whole answer",
      () => shownRunner(app.session),
      (r) => r.kind === "done" && r.body.includes("Ogni chiamata attende la successiva."),
    );
    expect(done.stats).toMatch(/^1\.200 tok in · 350 tok out · \d+\.\ds$/);
    expect(done.cost).toBe("$0.0089");
    // The status line now shows the run's own duration.
    expect(done.elapsed).toBe(done.stats!.split(" · ")[2]);
    expect(done.buttons.every((b) => !b.disabled)).toBe(true);
    expect(done.historyButton).toEqual({ present: true, emerald: false });

    const request = provider.requests.at(-1)!;
    expect(request.json).toEqual({
      max_tokens: 4096,
      messages: [{ content: prompt, role: "user" }],
      model: "claude-sonnet-4-6",
      stream: true,
      temperature: 1,
    });
    const [id] = await executionIds(app.session);
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    const [record] = await settledHistory(app, 1);
    expect(record).toMatchObject({ id, model: "claude-sonnet-4-6", prompt, response: answer });
    expect(record.stats).toMatchObject({ inputTokens: 1200, outputTokens: 350, stopReason: "end_turn" });
    expect(record).not.toHaveProperty("errorMessage");
    expect(done.stats).toContain(`${(record.stats!.durationMs / 1000).toFixed(1)}s`);
    await settledScreenshot(app, "runner-done");
  });

  const failures: { name: string; plan: ProviderPlan; message: RegExp; partial: string }[] = [
    {
      name: "an error event in the middle of the stream",
      plan: stream({ pieces, errorAfter: { after: 2, message: "Overloaded" } }),
      message: /^Overloaded$/,
      partial: pieces[0] + pieces[1],
    },
    {
      name: "the connection dropped in the middle of the stream",
      // Paced, so that what comes before the cut really leaves the server.
      plan: stream({ pieces, cutAfter: 3, delayMs: 30 }),
      message: /^Connessione interrotta: \S/,
      partial: pieces[0] + pieces[1] + pieces[2],
    },
    {
      name: "a rate limit answered with status 429",
      plan: {
        kind: "status",
        status: 429,
        body: JSON.stringify({ type: "error", error: { type: "rate_limit_error", message: "Troppe richieste, rallenta." } }),
      },
      message: /^Rate limit raggiunto: Troppe richieste, rallenta\.$/,
      partial: "",
    },
  ];

  it.each(failures)("ends in Errore esecuzione with one history entry after $name", async ({ name, plan, message, partial }) => {
    const before = await storedHistory(app.session);
    provider.plan(plan);
    const sent = provider.requests.length;
    await pressRun(app);
    // The last failure stays on screen until the new run has begun (the key
    // check comes first): only an error view after its request is this run's.
    await waitFor("the run's request at the provider", () => provider.requests.length > sent);
    const failed = await waitForSnapshot("the error view", () => shownRunner(app.session), (r) => r.kind === "error");
    // What arrived before the failure stays above the error.
    if (partial === "") expect(failed.body).toMatch(/^Errore esecuzione\n/);
    else expect(failed.body).toMatch(/Risposta interrotta dall'errore\.\n+Errore esecuzione\n/);
    expect(failed.errorMessage).toMatch(message);
    expect(failed.buttons).toEqual([{ label: "Riprova", disabled: false }]);
    expect(failed.stats).toBeNull();

    // The error event and the rejected call both report the failure: one entry.
    const history = await settledHistory(app, before.length + 1);
    expect(history.slice(1)).toEqual(before);
    expect(history[0]).toMatchObject({ prompt, response: partial, model: "claude-sonnet-4-6" });
    expect(history[0].errorMessage).toMatch(message);
    expect(history[0]).not.toHaveProperty("stats");
    if (name.startsWith("an error event")) await settledScreenshot(app, "runner-error");
  });

  it("Riprova sends the last prompt again with the current settings, not the editor's new text", async () => {
    await typePrompt(app, "Un testo scritto dopo l'errore.");
    const sent = provider.requests.length;
    provider.plan(stream({ pieces: ["Seconda ", "prova ", "riuscita."], outputTokens: 3 }));
    await clickRunnerButton(app.session, "Riprova");
    const done = await waitForSnapshot(
      "the retried run to finish",
      () => shownRunner(app.session),
      (r) => r.kind === "done" && r.body.includes("riuscita"),
    );
    expect(done.stats).toMatch(/^12 tok in · 3 tok out · /);
    expect(sentPrompts(provider).slice(sent)).toEqual([prompt]);
    const [latest] = await storedHistory(app.session);
    expect(latest).toMatchObject({ prompt, response: "Seconda prova riuscita." });
    await typePrompt(app, prompt);
  });

  it("keeps a second run undisturbed by the late events of the first it replaced", async () => {
    const before = await storedHistory(app.session);
    const first = gate();
    const second = gate();
    provider.plan(
      stream({ pieces: ["PRIMA uno. ", "PRIMA due. ", "PRIMA tre. ", "PRIMA quattro."], hold: first.promise, holdAfter: 1, outputTokens: 4 }),
      stream({ pieces: ["SECONDA uno. ", "SECONDA due."], hold: second.promise, holdAfter: 1, inputTokens: 77, outputTokens: 2 }),
    );
    const known = (await executionIds(app.session)).length;
    await pressRun(app);
    await waitForSnapshot(
      "the first run's first delta",
      () => shownRunner(app.session),
      (r) => r.kind === "running" && r.body.includes("PRIMA uno"),
    );
    expect((await executionIds(app.session)).length).toBe(known + 1);

    await pressRun(app);
    await waitForSnapshot(
      "the second run's first delta",
      () => shownRunner(app.session),
      (r) => r.kind === "running" && r.body.includes("SECONDA uno"),
    );
    expect((await runnerPanel(app.session))!.body).not.toContain("PRIMA");

    // The first run goes on in the host to its end; the page no longer listens to its channel.
    const endedBefore = provider.ended;
    const cutBefore = provider.closedByClient;
    first.open();
    await waitFor("the first run's stream to reach its end", async () => (provider.ended > endedBefore ? true : null));
    expect(provider.closedByClient).toBe(cutBefore);
    await app.session.evaluate("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
    const undisturbed = (await runnerPanel(app.session))!;
    expect(undisturbed.kind).toBe("running");
    expect(undisturbed.body).toContain("SECONDA uno");
    expect(undisturbed.body).not.toContain("PRIMA");
    expect(await storedHistory(app.session)).toEqual(before);

    second.open();
    const done = await waitForSnapshot("the second run to finish", () => shownRunner(app.session), (r) => r.kind === "done");
    expect(done.body).not.toContain("PRIMA");
    expect(done.stats).toMatch(/^77 tok in · 2 tok out/);
    const history = await settledHistory(app, before.length + 1);
    expect(history[0].response).toBe("SECONDA uno. SECONDA due.");
  });

  it("shows a history entry while a run streams and returns to the live run from ▸ Esecuzione corrente", async () => {
    const history = await storedHistory(app.session);
    const hold = gate();
    provider.plan(stream({ pieces: ["Risposta dal vivo, ", "completata."], hold: hold.promise, holdAfter: 1 }));
    await pressRun(app);
    await waitForSnapshot(
      "the live run",
      () => shownRunner(app.session),
      (r) => r.kind === "running" && r.body.includes("dal vivo"),
    );

    const items = await openHistoryMenu(app.session);
    expect(items[0]).toMatchObject({ title: "▸ Esecuzione corrente", highlighted: true });
    expect(items).toHaveLength(history.length + 1);
    const clock = (t: number) => new Date(t).toLocaleTimeString("it-IT", { hour: "2-digit", minute: "2-digit" });
    expect(items.slice(1)).toEqual(
      history.map((r) => ({
        title: (r.errorMessage ? "⊘ " : "") + prompt,
        detail: `Claude Sonnet 4.6 · ${clock(r.startedAt)}`,
        highlighted: false,
      })),
    );
    expect(items.slice(1).map((i) => i.detail)).toContainEqual(expect.stringMatching(/ · \d\d:\d\d$/));
    await settledScreenshot(app, "runner-history-menu");

    // The first run of the session: its answer, its statistics, and no clock running.
    const oldest = history.length - 1;
    await pickHistoryItem(app.session, oldest + 1);
    const viewed = await waitForSnapshot(
      "the oldest entry",
      () => shownRunner(app.session),
      (r) => r.kind === "done" && r.body.includes("Caso base"),
    );
    expect(viewed.stats).toMatch(/^1\.200 tok in · 350 tok out/);
    expect(viewed.historyButton.emerald).toBe(true);

    // The live run ends underneath without pulling the view back.
    hold.open();
    await settledHistory(app, history.length + 1);
    const still = (await runnerPanel(app.session))!;
    expect(still.body).toContain("Caso base");
    expect(still.body).not.toContain("dal vivo");
    const reopened = await openHistoryMenu(app.session);
    expect(reopened[0].highlighted).toBe(false);
    expect(reopened[oldest + 2].highlighted).toBe(true);

    await pickHistoryItem(app.session, 0);
    const live = await waitForSnapshot(
      "the live run again",
      () => shownRunner(app.session),
      (r) => r.body.includes("dal vivo, completata."),
    );
    expect(live.kind).toBe("done");
    expect(live.historyButton.emerald).toBe(false);
  });

  it("keeps the history across a restart, where Riprova has nothing to retry yet", async () => {
    const history = await storedHistory(app.session);
    expect(history.length).toBeGreaterThan(1);
    await app.restart();
    await recordExecutionIds(app.session);
    expect(await storedHistory(app.session)).toEqual(history);
    // The runner stays the right panel; the live state starts over.
    const idle = await waitForSnapshot("the idle runner", () => shownRunner(app.session), (r) => r.kind === "idle");
    expect(idle.historyButton.present).toBe(true);
    const items = await openHistoryMenu(app.session);
    expect(items).toHaveLength(history.length + 1);

    const failed = history.findIndex((r) => r.errorMessage !== undefined);
    await pickHistoryItem(app.session, failed + 1);
    const viewed = await waitForSnapshot("the failed entry", () => shownRunner(app.session), (r) => r.kind === "error");
    expect(viewed.errorMessage).toBe(history[failed].errorMessage);
    const sent = provider.requests.length;
    await clickRunnerButton(app.session, "Riprova");
    await sleep(800);
    expect(provider.requests.length).toBe(sent);
    expect(await storedHistory(app.session)).toEqual(history);
    await settledScreenshot(app, "runner-history-after-restart");
  });

  it("drops the oldest entry when the 51st run finishes", async () => {
    const base = Date.now() - 3_600_000;
    const seeded: StoredRecord[] = Array.from({ length: 50 }, (_, i) => ({
      id: `seed-${49 - i}`,
      model: "claude-haiku-4-5-20251001",
      prompt: `Prompt numero ${49 - i}`,
      response: `Risposta ${49 - i}`,
      stats: { inputTokens: 10, outputTokens: 5, durationMs: 900, stopReason: "end_turn" },
      startedAt: base + (49 - i) * 1000,
    }));
    await app.session.execute("localStorage.setItem('fol:history', arguments[0])", JSON.stringify(seeded));
    await app.restart();
    expect(await storedHistory(app.session)).toHaveLength(50);

    provider.plan(stream({ pieces: ["La cinquantunesima."] }));
    await typePrompt(app, "Cinquantunesima esecuzione");
    await pressRun(app);
    await waitForSnapshot("the 51st run to finish", () => shownRunner(app.session), (r) => r.kind === "done");
    const history = await settledHistory(app, 50, "Cinquantunesima esecuzione");
    expect(history[0]).toMatchObject({ prompt: "Cinquantunesima esecuzione", response: "La cinquantunesima." });
    expect(history.slice(1)).toEqual(seeded.slice(0, 49));
    expect(history.map((r) => r.id)).not.toContain("seed-0");

    const items = await openHistoryMenu(app.session);
    expect(items).toHaveLength(51);
    expect(items[1].title).toBe("Cinquantunesima esecuzione");
    expect(items[2].detail).toMatch(/^Claude Haiku 4\.5 · \d\d:\d\d$/);
    expect(items.at(-1)!.title).toBe("Prompt numero 1");
    await app.session.click(await app.session.find(".cm-content"));
    await waitFor("the history menu to close on a click outside", async () => (await historyMenu(app.session)) === null);
    await settledScreenshot(app, "runner-history-full");
  });

  it("Copia, Inserisci sotto and Sostituisci doc put the answer on the clipboard and into the note", async () => {
    const reply = "Risposta **finale**.\n\n- punto uno\n";
    provider.plan(stream({ pieces: ["Risposta **finale**.\n\n", "- punto uno\n"] }));
    await typePrompt(app, "Ultima domanda");
    await pressRun(app);
    await waitForSnapshot("the answer", () => shownRunner(app.session), (r) => r.kind === "done" && r.body.includes("punto uno"));

    await clickRunnerButton(app.session, "Copia");
    await waitFor("the answer on the clipboard", () => clipboardText() === reply);
    await waitForToast(app.session, "Risposta copiata.");

    // Inserted at the caret, on a line of its own.
    await caretToDocumentEnd(app.session);
    await clickRunnerButton(app.session, "Inserisci sotto");
    await waitForSnapshot(
      "the answer below the prompt",
      () => editorSnapshot(app.session),
      (s) => s.text === "Ultima domanda\n" + reply,
    );

    await clickRunnerButton(app.session, "Sostituisci doc");
    await waitForSnapshot("the answer as the whole note", () => editorSnapshot(app.session), (s) => s.text === reply);
  });
});

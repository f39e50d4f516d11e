// Signed updates on the real app against a release feed of ours: the offer
// shortly after start, the download with its progress bar, a real package
// installed by dpkg, a tampered or wrongly signed package refused with its
// reason on the card, a slow download cancelled, a stalled one ended, no
// network, a broken manifest, and a manual check with nothing new.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { launchAtDesk } from "./harness/fixtures";
import { palette, settledScreenshot } from "./harness/authoring";
import { hostCall } from "./harness/bridge";
import { freePort, sleep, waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import { debInstalled, downloadedFiles, purgeDeb, updateCards, UpdateFeed } from "./harness/updates";
import { Keys } from "./harness/webdriver";

const packageName = `folioray-e2e-update-${process.pid}`;

async function checkFromPalette(app: App): Promise<void> {
  await app.session.keys(["k"], [Keys.Control]);
  await waitForSnapshot("the palette", () => palette(app.session), (p) => !!p?.inputFocused);
  await app.session.type("controlla aggiornamenti");
  await waitForSnapshot("the update action", () => palette(app.session), (p) => p?.labels[0] === "Controlla aggiornamenti");
  await app.session.keys([Keys.Enter]);
  await waitFor("the palette to close", async () => (await palette(app.session)) === null);
}

/** When the page started, on the same clock as the feed's request times. */
function pageStart(app: App): Promise<number> {
  return app.session.execute<number>("return performance.timeOrigin");
}

describe("an update from the release feed", () => {
  let feed: UpdateFeed;
  let app: App;

  beforeAll(async () => {
    feed = await UpdateFeed.start();
    await feed.publish("99.0.0", packageName, "Novità della 99:\n- aggiornamenti firmati\n- più veloce\n- quarta riga nascosta");
    app = await launchAtDesk({ env: feed.env });
  });
  afterAll(async () => {
    purgeDeb(packageName);
    await app?.quit();
    await feed?.stop();
  });

  it("is offered in a card at the bottom right about 2 s after start", async () => {
    const cards = await waitForSnapshot("the offer", () => updateCards(app.session), (c) => c.kinds.includes("available"));
    const asked = feed.requests.find((r) => r.path === "/latest.json")!;
    expect(asked.at - (await pageStart(app))).toBeGreaterThanOrEqual(2000);
    expect(feed.requests.filter((r) => r.path === "/latest.json")).toHaveLength(1);
    expect(cards).toMatchObject({
      kinds: ["available"],
      title: "Versione 99.0.0 disponibile",
      notes: "Novità della 99:\n- aggiornamenti firmati\n- più veloce\n- quarta riga nascosta",
      notesLines: 3,
      box: { right: 24, bottom: 24, width: 320 },
    });
    expect(cards.text).toContain("Aggiorna ora");
    expect(cards.text).toContain("Più tardi");
    expect(feed.requests.some((r) => r.path === "/pkg.deb")).toBe(false);
    await settledScreenshot(app, "updates-offer");
  });

  it("downloads with a moving progress bar, installs the package and asks for a restart", async () => {
    const release = feed.holdHalfway();
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Aggiorna ora"));
    const halfway = await waitForSnapshot(
      "the bar half-way",
      () => updateCards(app.session),
      (c) => c.pct !== null && c.pct > 0 && c.pct < 100,
    );
    expect(halfway.title).toBe("Scaricamento 99.0.0…");
    expect(halfway.pctText).toBe(`${halfway.pct}%`);
    expect(debInstalled(packageName)).toBe(false);
    await settledScreenshot(app, "updates-downloading");
    release();

    const done = await waitForSnapshot(
      "the installed card",
      () => updateCards(app.session),
      (c) => c.kinds.includes("installed"),
      60_000,
    );
    expect(done.text).toBe("Aggiornamento installato.\nChiudi e riapri Folioray per applicarlo.");
    expect(debInstalled(packageName)).toBe(true);
    expect(app.log).not.toContain("[update]");
    expect(app.alerts).toEqual([]);
    await settledScreenshot(app, "updates-installed");

    await app.session.click(await app.session.find('[data-update-card="installed"] button[title="Chiudi"]'));
    await waitForSnapshot("the card to go", () => updateCards(app.session), (c) => c.kinds.length === 0);
    purgeDeb(packageName);
  });

  it("refuses a tampered package found by a manual check and says why on the card", async () => {
    purgeDeb(packageName);
    const signed = await feed.publish("99.1.0", packageName, "");
    const tampered = Buffer.from(signed.bytes);
    tampered[tampered.length - 1000] ^= 0xff;
    feed.replacePackage(tampered);

    await checkFromPalette(app);
    const offer = await waitForSnapshot(
      "the new offer",
      () => updateCards(app.session),
      (c) => c.title === "Versione 99.1.0 disponibile",
    );
    expect(offer.notes).toBeNull();
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Aggiorna ora"));
    const failed = await waitForSnapshot("the refusal", () => updateCards(app.session), (c) => c.kinds.includes("failed"), 30_000);
    expect(failed).toMatchObject({
      kinds: ["failed"],
      title: "Aggiornamento 99.1.0 non riuscito",
      reason: "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
      box: { right: 24, bottom: 24, width: 320 },
    });
    expect(app.log).toContain(
      "[update] download/install failed: Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
    );
    expect(debInstalled(packageName)).toBe(false);
    expect(downloadedFiles(app.home)).toEqual([]);
    expect(app.alerts).toEqual([]);
    await settledScreenshot(app, "updates-tampered-refused");

    await app.session.click(await app.session.find('[data-update-card="failed"] button[title="Chiudi"]'));
    await waitForSnapshot("the card to go", () => updateCards(app.session), (c) => c.kinds.length === 0);
  });

  it("refuses a package signed with a key it does not trust, before fetching it, and names both keys", async () => {
    const stranger = await feed.untrustedKey();
    await feed.publish("99.2.0", packageName, "", { signedBy: stranger });
    await checkFromPalette(app);
    await waitForSnapshot("the offer", () => updateCards(app.session), (c) => c.title === "Versione 99.2.0 disponibile");
    const fetched = feed.requests.filter((r) => r.path === "/pkg.deb").length;
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Aggiorna ora"));
    const failed = await waitForSnapshot("the refusal", () => updateCards(app.session), (c) => c.kinds.includes("failed"), 30_000);
    expect(failed.title).toBe("Aggiornamento 99.2.0 non riuscito");
    expect(failed.reason).toBe(
      `Firma dell'aggiornamento non valida: fatta con la chiave ${stranger.keyId}, non con quella di Folioray (${feed.key.keyId})`,
    );
    expect(feed.requests.filter((r) => r.path === "/pkg.deb")).toHaveLength(fetched);
    expect(debInstalled(packageName)).toBe(false);
    await settledScreenshot(app, "updates-wrong-key-refused");

    await app.session.click(await app.session.find('[data-update-card="failed"] button[title="Chiudi"]'));
    await waitForSnapshot("the card to go", () => updateCards(app.session), (c) => c.kinds.length === 0);
  });

  it("cancels a slow download from the card: the feed sees the client go, no partial file stays, the offer comes back", async () => {
    await feed.publish("99.3.0", packageName, "", { payloadBytes: 1_000_000 });
    // About 40 KB/s: far longer in all than the story takes to cancel.
    feed.setPace({ chunk: 2048, everyMs: 50 });
    await checkFromPalette(app);
    await waitForSnapshot("the offer", () => updateCards(app.session), (c) => c.title === "Versione 99.3.0 disponibile");
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Aggiorna ora"));
    const moving = await waitForSnapshot(
      "the bar moving",
      () => updateCards(app.session),
      (c) => c.pct !== null && c.pct > 0 && c.pct < 100,
    );
    expect(moving.text).toContain("Annulla");
    expect(downloadedFiles(app.home)).toEqual([expect.stringMatching(/^folioray-99\.3\.0\.deb\.part-/)]);
    await settledScreenshot(app, "updates-slow-download");

    await app.session.click(await app.session.findButton('[data-update-card="downloading"]', "Annulla"));
    const back = await waitForSnapshot("the offer again", () => updateCards(app.session), (c) => c.kinds.includes("available"));
    expect(back.title).toBe("Versione 99.3.0 disponibile");
    await waitFor("the feed to see the client go", () => feed.abandoned === 1);
    expect(downloadedFiles(app.home)).toEqual([]);
    expect(app.log).toContain("[update] download cancelled");
    expect(app.log).not.toContain("download/install failed: Download dell'aggiornamento annullato");
    expect(debInstalled(packageName)).toBe(false);
    await settledScreenshot(app, "updates-download-cancelled");

    feed.setPace(null);
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Più tardi"));
    await waitForSnapshot("the card to go", () => updateCards(app.session), (c) => c.kinds.length === 0);
  });
});

describe("a download that stalls", () => {
  let feed: UpdateFeed;
  let app: App;

  beforeAll(async () => {
    feed = await UpdateFeed.start();
    await feed.publish("99.0.0", packageName, "");
    app = await App.launch({ env: { ...feed.env, FOLIORAY_UPDATE_STALL_SECONDS: "3" } });
  });
  afterAll(async () => {
    purgeDeb(packageName);
    await app?.quit();
    await feed?.stop();
  });

  it("goes on while bytes come slowly, then ends with the stall on the card and no partial file", async () => {
    // About 40 KB/s for some 5 s, longer than the limit, then silence.
    feed.setPace({ chunk: 4096, everyMs: 100, stallAfter: 200_000 });
    await waitForSnapshot("the offer", () => updateCards(app.session), (c) => c.kinds.includes("available"));
    await app.session.click(await app.session.findButton('[data-update-card="available"]', "Aggiorna ora"));
    await waitForSnapshot("the bar moving", () => updateCards(app.session), (c) => c.pct !== null && c.pct > 0);
    const failed = await waitForSnapshot("the stall", () => updateCards(app.session), (c) => c.kinds.includes("failed"), 60_000);
    expect(failed.title).toBe("Aggiornamento 99.0.0 non riuscito");
    expect(failed.reason).toBe("Nessun dato dal server per 3 secondi: trasferimento interrotto.");
    await waitFor("the feed to see the client go", () => feed.abandoned === 1);
    expect(downloadedFiles(app.home)).toEqual([]);
    expect(app.log).toContain(
      "[update] download/install failed: Download dell'aggiornamento non riuscito: Nessun dato dal server per 3 secondi",
    );
    expect(debInstalled(packageName)).toBe(false);
    await settledScreenshot(app, "updates-download-stalled");
  });
});

describe("without a reachable feed", () => {
  let app: App;

  beforeAll(async () => {
    const closed = await freePort();
    const feed = await UpdateFeed.start();
    app = await App.launch({ env: { ...feed.env, FOLIORAY_UPDATE_URL: `http://127.0.0.1:${closed}/latest.json` } });
    await feed.stop();
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("stays quiet after the automatic check, and a manual one says the server cannot be reached", async () => {
    await waitFor("the failed check in the console", () => app.log.includes("[update] check failed (silenziato):"));
    expect(app.log).toContain("[update] check failed (silenziato): Controllo aggiornamenti non riuscito: server non raggiungibile");
    await sleep(300);
    expect((await updateCards(app.session)).kinds).toEqual([]);

    await checkFromPalette(app);
    const cards = await waitForSnapshot("the failure", () => updateCards(app.session), (c) => c.kinds.includes("check-failed"));
    expect(cards.kinds).toEqual(["check-failed"]);
    expect(cards.title).toBe("Controllo aggiornamenti non riuscito");
    expect(cards.reason).toMatch(/^Server non raggiungibile \(.+\)$/);
    expect(app.alerts).toEqual([]);
    await settledScreenshot(app, "updates-no-network");

    await app.session.click(await app.session.find('[data-update-card="check-failed"] button[title="Chiudi"]'));
    await waitForSnapshot("the card to go", () => updateCards(app.session), (c) => c.kinds.length === 0);
  });
});

describe("a manual check with nothing newer", () => {
  let feed: UpdateFeed;
  let app: App;

  beforeAll(async () => {
    feed = await UpdateFeed.start();
    feed.announce("0.0.1");
    app = await App.launch({ env: feed.env });
  });
  afterAll(async () => {
    await app?.quit();
    await feed?.stop();
  });

  it("says so for 3 s, and the automatic check says nothing", async () => {
    const version = await hostCall(app.session, "app_version");
    expect(version.ok).toBe(true);
    await waitFor("the automatic check", () => feed.requests.length === 1);
    await sleep(300);
    expect((await updateCards(app.session)).kinds).toEqual([]);

    // The running version itself is not an update either.
    feed.announce(String((version as { value: unknown }).value));
    // Times when the notice comes and goes, taken in the page.
    await app.session.execute(`
      window.__upToDate = {};
      new MutationObserver(() => {
        const shown = !!document.querySelector('[data-update-card="up-to-date"]');
        if (shown && !window.__upToDate.shown) window.__upToDate.shown = performance.now();
        if (!shown && window.__upToDate.shown && !window.__upToDate.gone) window.__upToDate.gone = performance.now();
      }).observe(document.body, { childList: true, subtree: true });
    `);
    await checkFromPalette(app);
    const cards = await waitForSnapshot("the notice", () => updateCards(app.session), (c) => c.kinds.includes("up-to-date"));
    expect(cards.text).toBe("Sei già alla versione più recente.");
    expect(feed.requests).toHaveLength(2);
    await settledScreenshot(app, "updates-up-to-date");
    const times = await waitFor("the notice to go", () =>
      app.session.execute<{ shown: number; gone?: number }>("return window.__upToDate.gone ? window.__upToDate : null"),
    );
    expect(times.gone! - times.shown).toBeGreaterThanOrEqual(2900);
    expect(times.gone! - times.shown).toBeLessThan(10_000);
  });

  it("says the manifest is broken after Controlla aggiornamenti", async () => {
    feed.serveManifestText("<html>Manutenzione</html>");
    await checkFromPalette(app);
    const cards = await waitForSnapshot("the failure", () => updateCards(app.session), (c) => c.kinds.includes("check-failed"));
    expect(cards.kinds).toEqual(["check-failed"]);
    expect(cards.title).toBe("Controllo aggiornamenti non riuscito");
    expect(cards.reason).toBe("Manifesto degli aggiornamenti non valido: non è JSON");
    await settledScreenshot(app, "updates-broken-manifest");
  });
});

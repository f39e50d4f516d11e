// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent } from "../bridge/updater";
import type { UpdateCheckerHandle } from "./paletteActions";
import { UpdateChecker, type OfferedUpdate, type UpdaterPort } from "./UpdateChecker";
import { deferred } from "../common/testSupport/deferred";


/** An update whose download, and the host's answer to a cancel, the test drives event by event. */
function offered(version: string, body: string | null = "") {
  const done = deferred<void>();
  const cancelled = deferred<boolean>();
  let emit: (event: DownloadEvent) => void = () => {};
  const update: OfferedUpdate = {
    version,
    body,
    downloadAndInstall: vi.fn((onEvent: (event: DownloadEvent) => void) => {
      emit = onEvent;
      return done.promise;
    }),
    cancel: vi.fn(() => cancelled.promise),
  };
  return { update, emit: (e: DownloadEvent) => act(() => emit(e)), done, cancelled };
}

const card = (kind: string) => document.querySelector<HTMLElement>(`[data-update-card="${kind}"]`);
const cards = () => Array.from(document.querySelectorAll<HTMLElement>("[data-update-card]")).map((c) => c.dataset.updateCard);
const pct = () => card("downloading")?.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow");
const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const flush = () => act(async () => void (await Promise.resolve()));
const settle = (step: () => void) => act(async () => step());
const cancelButton = () =>
  Array.from(card("downloading")?.querySelectorAll("button") ?? []).find((b) => /^Annull/.test(b.textContent ?? "")) ?? null;
const titleOf = (kind: string) => card(kind)?.querySelector("[data-update-title]")?.textContent;
const reasonOf = (kind: string) => card(kind)?.querySelector("[data-update-reason]")?.textContent;

describe("UpdateChecker", () => {
  let info: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    vi.useFakeTimers();
    info = vi.spyOn(console, "info").mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    info.mockRestore();
  });

  function mount(check: UpdaterPort["check"]) {
    const port = { check: vi.fn(check) };
    const ref = createRef<UpdateCheckerHandle>();
    const view = render(<UpdateChecker ref={ref} updater={port} />);
    return { port, ref, view, checkNow: () => act(() => ref.current!.checkNow()) };
  }

  it("checks once, 2 s after mounting, and shows nothing when there is no update", async () => {
    const t = mount(async () => null);
    await advance(1999);
    expect(t.port.check).not.toHaveBeenCalled();
    await advance(1);
    expect(t.port.check).toHaveBeenCalledTimes(1);
    await advance(60_000);
    expect(t.port.check).toHaveBeenCalledTimes(1);
    expect(document.body.querySelector("[data-update-card]")).toBeNull();
  });

  it("does not check when unmounted before the 2 s", async () => {
    const t = mount(async () => null);
    await advance(1500);
    t.view.unmount();
    await advance(5000);
    expect(t.port.check).not.toHaveBeenCalled();
  });

  it("offers a found update with its notes, and Più tardi or the close button put it away", async () => {
    const { update } = offered("0.3.0", "Prima riga\nSeconda riga\nTerza\nQuarta");
    const t = mount(async () => update);
    await advance(2000);
    const offer = card("available")!;
    expect(offer.textContent).toContain("Versione 0.3.0 disponibile");
    const notes = offer.querySelector<HTMLElement>("[data-update-notes]")!;
    expect(notes.textContent).toBe("Prima riga\nSeconda riga\nTerza\nQuarta");
    expect(notes.className).toContain("line-clamp-3");
    expect(notes.className).toContain("whitespace-pre-line");
    expect(screen.getByText("Aggiorna ora")).toBeTruthy();

    fireEvent.click(screen.getByText("Più tardi"));
    expect(cards()).toEqual([]);
    // A dismissed update is offered again by the next check.
    await t.checkNow();
    await flush();
    expect(cards()).toEqual(["available"]);
    fireEvent.click(screen.getByTitle("Chiudi"));
    expect(cards()).toEqual([]);
  });

  it("leaves out the notes when the release has none", async () => {
    const { update } = offered("0.3.0", "");
    mount(async () => update);
    await advance(2000);
    expect(card("available")!.querySelector("[data-update-notes]")).toBeNull();
  });

  it("says it is up to date for 3 s after a manual check, and only then", async () => {
    const t = mount(async () => null);
    await advance(2000);
    expect(cards()).toEqual([]);
    await t.checkNow();
    await flush();
    expect(card("up-to-date")!.textContent).toBe("Sei già alla versione più recente.");
    await advance(2999);
    expect(cards()).toEqual(["up-to-date"]);
    await advance(1);
    expect(cards()).toEqual([]);
  });

  it("a failed automatic check stays in the console; a failed manual check says why until closed", async () => {
    let failure: string | null = "Controllo aggiornamenti non riuscito: server non raggiungibile (Connection refused)";
    const t = mount(async () => {
      if (failure) throw failure;
      return null;
    });
    await advance(2000);
    expect(cards()).toEqual([]);
    expect(info).toHaveBeenCalledWith("[update] check failed (silenziato):", failure);

    await t.checkNow();
    await flush();
    expect(cards()).toEqual(["check-failed"]);
    expect(titleOf("check-failed")).toBe("Controllo aggiornamenti non riuscito");
    expect(reasonOf("check-failed")).toBe("Server non raggiungibile (Connection refused)");
    expect(info).toHaveBeenLastCalledWith("[update] check failed:", failure);
    // It waits to be read: no timer takes it away.
    await advance(60_000);
    expect(cards()).toEqual(["check-failed"]);
    fireEvent.click(screen.getByTitle("Chiudi"));
    expect(cards()).toEqual([]);

    failure = "Manifesto degli aggiornamenti non valido: non è JSON";
    await t.checkNow();
    await flush();
    expect(reasonOf("check-failed")).toBe("Manifesto degli aggiornamenti non valido: non è JSON");
    // The next check that succeeds takes the old failure away.
    failure = null;
    await t.checkNow();
    await flush();
    expect(cards()).toEqual(["up-to-date"]);
  });

  it("a failed manual check leaves a shown offer where it is, its reason above", async () => {
    const { update } = offered("0.3.0");
    let fail = false;
    const t = mount(async () => {
      if (fail) throw "rete assente";
      return update;
    });
    await advance(2000);
    fail = true;
    await t.checkNow();
    await flush();
    expect(cards()).toEqual(["check-failed", "available"]);
    expect(reasonOf("check-failed")).toBe("Rete assente");
  });

  it("shows the download's progress, then asks for a restart", async () => {
    const { update, emit, done } = offered("0.3.0");
    mount(async () => update);
    await advance(2000);
    fireEvent.click(screen.getByText("Aggiorna ora"));
    expect(update.downloadAndInstall).toHaveBeenCalledTimes(1);
    expect(card("downloading")!.textContent).toContain("Scaricamento 0.3.0…");
    expect(pct()).toBe("0");
    emit({ event: "Started", data: { contentLength: 2000 } });
    emit({ event: "Progress", data: { chunkLength: 499 } });
    expect(pct()).toBe("25");
    expect(card("downloading")!.textContent).toContain("25%");
    const fill = card("downloading")!.querySelector<HTMLElement>('[role="progressbar"] > div')!;
    expect(fill.style.width).toBe("25%");
    emit({ event: "Progress", data: { chunkLength: 5000 } });
    expect(pct()).toBe("100");
    emit({ event: "Finished" });
    expect(pct()).toBe("100");

    await act(async () => done.resolve());
    const installed = card("installed")!;
    expect(installed.textContent).toContain("Aggiornamento installato.");
    expect(installed.textContent).toContain("Chiudi e riapri Folioray per applicarlo.");
    fireEvent.click(screen.getByTitle("Chiudi"));
    expect(cards()).toEqual([]);
    expect(info).not.toHaveBeenCalled();
  });

  it("keeps the bar at 0 without a size until Finished", async () => {
    const { update, emit } = offered("0.3.0");
    mount(async () => update);
    await advance(2000);
    fireEvent.click(screen.getByText("Aggiorna ora"));
    emit({ event: "Started", data: {} });
    emit({ event: "Progress", data: { chunkLength: 1 << 20 } });
    expect(pct()).toBe("0");
    emit({ event: "Finished" });
    expect(pct()).toBe("100");
  });

  it.each([
    [
      "a tampered package",
      "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
      "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
    ],
    [
      "a stalled download",
      "Download dell'aggiornamento non riuscito: Nessun dato dal server per 30 secondi: trasferimento interrotto.",
      "Nessun dato dal server per 30 secondi: trasferimento interrotto.",
    ],
    ["a refused installation", "Installazione dell'aggiornamento annullata: autorizzazione negata", "Installazione dell'aggiornamento annullata: autorizzazione negata"],
  ])("says why on the card when the install fails: %s", async (_name, error, reason) => {
    const { update, emit, done } = offered("0.3.0");
    mount(async () => update);
    await advance(2000);
    fireEvent.click(screen.getByText("Aggiorna ora"));
    emit({ event: "Started", data: { contentLength: 10 } });
    emit({ event: "Progress", data: { chunkLength: 5 } });
    await settle(() => done.reject(error));
    expect(cards()).toEqual(["failed"]);
    expect(titleOf("failed")).toBe("Aggiornamento 0.3.0 non riuscito");
    expect(reasonOf("failed")).toBe(reason);
    expect(info).toHaveBeenCalledWith("[update] download/install failed:", error);
    fireEvent.click(screen.getByTitle("Chiudi"));
    expect(cards()).toEqual([]);
  });

  it.each([
    ["the cancel's answer comes first", ["cancel", "download"]],
    ["the download's end comes first", ["download", "cancel"]],
  ])("Annulla stops the download and offers the update again (%s)", async (_name, order) => {
    const { update, emit, done, cancelled } = offered("0.3.0");
    mount(async () => update);
    await advance(2000);
    fireEvent.click(screen.getByText("Aggiorna ora"));
    emit({ event: "Started", data: { contentLength: 100 } });
    emit({ event: "Progress", data: { chunkLength: 28 } });
    fireEvent.click(cancelButton()!);
    expect(update.cancel).toHaveBeenCalledTimes(1);
    expect(cancelButton()!.textContent).toBe("Annullamento…");
    expect(cancelButton()!.disabled).toBe(true);
    fireEvent.click(cancelButton()!);
    expect(update.cancel).toHaveBeenCalledTimes(1);

    for (const step of order) {
      await settle(() => (step === "cancel" ? cancelled.resolve(true) : done.reject("Download dell'aggiornamento annullato")));
    }
    await flush();
    expect(cards()).toEqual(["available"]);
    expect(info).not.toHaveBeenCalledWith("[update] download/install failed:", expect.anything());
    // Offered again, it downloads again.
    fireEvent.click(screen.getByText("Aggiorna ora"));
    expect(update.downloadAndInstall).toHaveBeenCalledTimes(2);
  });

  it("a cancel too late leaves the install to end on its own, and a failure after it still shows", async () => {
    const { update, emit, done, cancelled } = offered("0.3.0");
    mount(async () => update);
    await advance(2000);
    fireEvent.click(screen.getByText("Aggiorna ora"));
    emit({ event: "Started", data: { contentLength: 100 } });
    fireEvent.click(cancelButton()!);
    await settle(() => cancelled.resolve(false));
    expect(cancelButton()!.textContent).toBe("Annulla");
    // Once every byte is in, there is nothing left to cancel.
    emit({ event: "Finished" });
    expect(cancelButton()).toBeNull();
    await settle(() => done.reject("Installazione dell'aggiornamento non riuscita: dpkg: errore"));
    expect(cards()).toEqual(["failed"]);
    expect(reasonOf("failed")).toBe("Installazione dell'aggiornamento non riuscita: dpkg: errore");
  });

  it("a manual check that finds an update replaces the card, next to the up-to-date notice", async () => {
    const first = offered("0.3.0");
    const second = offered("0.4.0");
    let answer: OfferedUpdate | null = null;
    const t = mount(async () => answer);
    await advance(2000);
    await t.checkNow();
    await flush();
    expect(cards()).toEqual(["up-to-date"]);
    answer = first.update;
    await t.checkNow();
    await flush();
    // The notice lives on by itself beside the card, above it.
    expect(cards()).toEqual(["up-to-date", "available"]);
    answer = second.update;
    await t.checkNow();
    await flush();
    expect(card("available")!.textContent).toContain("Versione 0.4.0 disponibile");
    await advance(3000);
    expect(cards()).toEqual(["available"]);
  });
});

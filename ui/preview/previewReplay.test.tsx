import { ChangeSet } from "@codemirror/state";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import { LivePreview } from "./LivePreview";
import type { FromWorker, PreviewUpdate } from "./previewProtocol";
import { keepPreview, keepPreviewOf, KEEP_AFTER_MS, REPLAY_MAX_CHARS, storedPreview } from "./previewReplay";
import { PreviewSession } from "./previewSession";
import { deferredTransport, type PreviewTransport } from "./previewTransport";
import { PreviewWorkerCore } from "./previewWorkerCore";

/** The page's local storage, in memory. */
function memoryStorage() {
  const items = new Map<string, string>();
  return {
    getItem: (key: string) => items.get(key) ?? null,
    setItem: (key: string, value: string) => void items.set(key, value),
    removeItem: (key: string) => void items.delete(key),
    clear: () => items.clear(),
  };
}
const localStorage = memoryStorage();

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  localStorage.clear();
});

const note = [
  "---\ntitolo: Prova\n---",
  "# Capitolo 0",
  "Testo con **grassetto**, `codice` e una formula $a^2 + b^2 = c^2$.",
  "- primo\n- secondo",
  "```ts\nconst x: number = 1;\n```",
  "## Sezione\n\nAltro testo[^1].\n\n[^1]: Una nota.",
].join("\n\n");

/** A session over the worker's own code; the worker renders only when `drain` says so. */
function open(text: string, replay: PreviewUpdate | null = null, clock: (() => number) | null = null) {
  const store = new DocumentStore(text);
  const rounds: (() => void)[] = [];
  let deliver: (message: FromWorker) => void = () => {};
  let last: FromWorker | null = null;
  const core = new PreviewWorkerCore((message) => deliver((last = message)), (run) => rounds.push(run));
  const transport: PreviewTransport = { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} };
  // The worker's rounds run on `clock`; what they hand over is shown after each, on the real one.
  const inRound = (run: () => void) => {
    if (clock === null) return run();
    const spy = vi.spyOn(performance, "now").mockImplementation(clock);
    const handed: FromWorker[] = [];
    const real = deliver;
    deliver = (message) => handed.push(message);
    try {
      run();
    } finally {
      deliver = real;
      spy.mockRestore();
    }
    for (const message of handed) deliver(message);
  };
  const session = new PreviewSession(store, transport, (run) => run(), replay);
  const drain = () => {
    for (let n = 0; rounds.length > 0; n++) {
      expect(n).toBeLessThan(500);
      inRound(rounds.shift()!);
    }
  };
  /** Runs one round of the worker; false when none was waiting. */
  const step = () => {
    const round = rounds.shift();
    if (round) inRound(round);
    return round !== undefined;
  };
  const answeredWhole = () => last?.type === "update" && last.complete;
  const markup = () => renderToStaticMarkup(<LivePreview session={session} scrollContainer={null} />);
  const edit = (at: number, insert: string) => {
    const changes = ChangeSet.of({ from: at, insert }, store.doc.length);
    store.update(changes, changes.apply(store.doc));
  };
  return { store, session, drain, step, answeredWhole, markup, edit };
}

/** The whole preview of `text` as a finished session keeps it, through storage as JSON. */
function keptOf(text: string): PreviewUpdate {
  const first = open(text);
  first.drain();
  const snapshot = first.session.snapshot();
  expect(snapshot).not.toBeNull();
  keepPreview(localStorage, "r1", text, snapshot!);
  const kept = storedPreview(localStorage, "r1", text);
  expect(kept).not.toBeNull();
  return kept!;
}

describe("a kept preview", () => {
  it("is shown whole before the worker answers, and the worker's own then takes its place unchanged", () => {
    const finished = open(note);
    finished.drain();
    const expected = finished.markup();
    const outline = finished.session.getOutline();

    const next = open(note, keptOf(note));
    expect(next.markup()).toBe(expected);
    expect(next.session.getOutline()).toEqual(outline);
    expect(next.session.getFrame().complete).toBe(true);
    expect(next.session.snapshot()).toBeNull();
    next.drain();
    expect(next.markup()).toBe(expected);
    expect(next.session.snapshot()).not.toBeNull();
  });

  it("waits for the worker's preview to be whole before giving way", () => {
    const text = Array.from({ length: 100 }, (_, i) => `## Parte ${i}\n\nParagrafo ${i}. ${"parola ".repeat(20)}`).join("\n\n");
    expect(text.length).toBeLessThan(REPLAY_MAX_CHARS);
    const finished = open(text);
    finished.drain();
    const expected = finished.markup();
    // A slow machine: every round of the worker runs out of time after a block or two.
    let clock = 0;
    const next = open(text, keptOf(text), () => (clock += 40));
    let partial = 0;
    while (next.step()) {
      if (!next.answeredWhole()) partial++;
      expect(next.markup()).toBe(expected);
    }
    expect(partial).toBeGreaterThan(0);
    expect(next.markup()).toBe(expected);
  });

  it("turns busy when the text is edited, until the worker shows the edit", () => {
    const next = open(note, keptOf(note));
    next.edit(next.store.text().indexOf("Altro testo"), "Nuovo ");
    expect(next.session.getFrame().complete).toBe(false);
    expect(next.markup()).not.toContain("Nuovo");
    next.drain();
    expect(next.session.getFrame().complete).toBe(true);
    expect(next.markup()).toContain("Nuovo Altro testo");
  });

  it("is made only of a whole preview of the latest text, for a note short enough", () => {
    const session = open(note);
    expect(session.session.snapshot()).toBeNull();
    session.drain();
    expect(session.session.snapshot()).not.toBeNull();
    // An edit the worker has not answered yet.
    session.edit(0, "Prima riga\n\n");
    expect(session.session.snapshot()).toBeNull();
    session.drain();
    expect(session.session.snapshot()?.splice.insert.length).toBeGreaterThan(0);

    const long = open("Parola lunga. ".repeat(REPLAY_MAX_CHARS / 10));
    long.drain();
    expect(long.session.getFrame().complete).toBe(true);
    expect(long.session.snapshot()).toBeNull();
  });
});

describe("the kept preview in storage", () => {
  const update = keptOf(note);

  it.each([
    ["the same text and renderer", "r1", note, true],
    ["another renderer", "r2", note, false],
    ["another text", "r1", note + " ", false],
  ])("is found for %s", (_case, renderer, text, found) => {
    keepPreview(localStorage, "r1", note, update);
    expect(storedPreview(localStorage, renderer, text) !== null).toBe(found);
  });

  it.each([
    ["unreadable", "{"],
    ["of another shape", JSON.stringify({ renderer: "r1", text: note, update: { type: "update" } })],
    ["empty", "null"],
  ])("is ignored when %s", (_case, raw) => {
    localStorage.setItem("fol:lastPreview", raw);
    expect(storedPreview(localStorage, "r1", note)).toBeNull();
  });

  it("gives way, and goes, when storage refuses the new one", () => {
    keepPreview(localStorage, "r1", note, update);
    const full = {
      getItem: (key: string) => localStorage.getItem(key),
      setItem: () => {
        throw new DOMException("full", "QuotaExceededError");
      },
      removeItem: (key: string) => localStorage.removeItem(key),
    };
    keepPreview(full, "r1", note + "!", update);
    expect(localStorage.getItem("fol:lastPreview")).toBeNull();
  });

  it("is written once the preview has rested, and again only for another text", () => {
    vi.useFakeTimers();
    const { session, drain, edit, store } = open(note);
    const storage = { getItem: vi.fn(() => null), setItem: vi.fn(), removeItem: vi.fn() };
    const stop = keepPreviewOf(session, () => store.text(), storage, "r1");
    drain();
    vi.advanceTimersByTime(KEEP_AFTER_MS - 1);
    expect(storage.setItem).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    expect(JSON.parse(storage.setItem.mock.calls[0][1] as string).text).toBe(note);
    vi.advanceTimersByTime(KEEP_AFTER_MS * 3);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    edit(0, "Prima riga\n\n");
    drain();
    vi.advanceTimersByTime(KEEP_AFTER_MS);
    expect(storage.setItem).toHaveBeenCalledTimes(2);
    stop();
  });

  it("is written at once when the window closes before the preview has rested", () => {
    vi.useFakeTimers();
    const { session, drain, store } = open(note);
    const storage = { getItem: vi.fn(() => null), setItem: vi.fn(), removeItem: vi.fn() };
    let close = () => {};
    const stop = keepPreviewOf(session, () => store.text(), storage, "r1", (handler) => {
      close = handler;
      return () => (close = () => {});
    });
    close();
    // Nothing whole to keep yet.
    expect(storage.setItem).not.toHaveBeenCalled();
    drain();
    close();
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(KEEP_AFTER_MS * 2);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    stop();
  });
});

describe("a transport opened later", () => {
  it("holds what is posted until it opens, in order, and never opens once closed", () => {
    let openNow: (() => void) | null = null;
    const posted: unknown[] = [];
    const opened = vi.fn(() => ({ post: (m: unknown) => posted.push(m), listen: () => {}, close: () => {} }) as PreviewTransport);
    const transport = deferredTransport((run) => {
      openNow = run;
      return () => (openNow = null);
    }, opened);
    transport.post({ type: "reset", version: 0, text: "a" });
    transport.post({ type: "edit", version: 1, edits: [[1, 1, "b"]] });
    expect(opened).not.toHaveBeenCalled();
    openNow!();
    expect(posted.map((m) => (m as { version: number }).version)).toEqual([0, 1]);
    transport.post({ type: "edit", version: 2, edits: [] });
    expect(posted).toHaveLength(3);

    const later = deferredTransport((run) => {
      openNow = run;
      return () => {};
    }, opened);
    later.close();
    openNow!();
    expect(opened).toHaveBeenCalledTimes(1);
  });
});

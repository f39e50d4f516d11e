import { describe, expect, it } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import type { FromWorker } from "./previewProtocol";
import { PreviewSession } from "./previewSession";
import { PreviewWorkerCore } from "./previewWorkerCore";

/** A session over the worker's own code, with every step run when the test says so. */
function sessionOver(text: string) {
  const store = new DocumentStore(text);
  let deliver: (message: FromWorker) => void = () => {};
  const core = new PreviewWorkerCore((message) => deliver(message), (run) => run());
  const flushes: (() => void)[] = [];
  const session = new PreviewSession(
    store,
    { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
    (run) => flushes.push(run),
  );
  const settle = () => {
    while (flushes.length > 0) flushes.shift()!();
  };
  settle();
  const shown = () => session.getFrame().keys.filter((key) => session.unit(key).shown);
  return { store, session, settle, shown };
}

// Past the length a preview shows whole: some 400 000 characters.
const longNote = Array.from({ length: 2500 }, (_, i) =>
  i % 100 === 0 ? `## Parte ${i / 100}` : `Paragrafo ${i}. ${"parola ".repeat(22)}`,
).join("\n\n");

describe("a long note's preview", () => {
  it("shows only the blocks the reader comes near, each as soon as asked", () => {
    const { session, settle, shown } = sessionOver(longNote);
    const keys = session.getFrame().keys;
    expect(keys).toHaveLength(2500);
    expect(shown()).toEqual([]);
    // Stand-ins are sized by their source.
    expect(session.unit(keys[3]).lines).toBe(2);
    session.want(keys.slice(1200, 1210));
    expect(session.getFrame().complete).toBe(true);
    settle();
    expect(shown()).toEqual(keys.slice(1200, 1210));
    expect(session.getFrame().complete).toBe(true);
  });

  it("keeps a shown block shown through an edit, and shows everything for printing", () => {
    const { store, session, settle, shown } = sessionOver(longNote);
    const keys = session.getFrame().keys;
    session.want([keys[5]]);
    settle();
    const at = store.text().indexOf("Paragrafo 5.");
    store.replace(store.text().slice(0, at) + "Modificato " + store.text().slice(at));
    settle();
    expect(shown()).toEqual([keys[5]]);

    session.showEverything(true);
    expect(session.getFrame().complete).toBe(false);
    settle();
    expect(shown()).toHaveLength(2500);
    expect(session.getFrame().complete).toBe(true);
  });

  it("reveals the block of a heading at once, for the map", () => {
    const { session, shown } = sessionOver(longNote);
    session.reveal("parte-17");
    const key = shown()[0];
    expect(session.unit(key).slots.map((slot) => slot.id)).toEqual(["parte-17"]);
    expect(shown()).toHaveLength(4);
  });

  it("shows a note of ordinary length whole", () => {
    const { session, shown } = sessionOver(longNote.slice(0, 20_000));
    expect(shown()).toEqual(session.getFrame().keys);
  });
});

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
  it("reads the note from the top only as far as the reader comes, and shows only the blocks the reader is near", () => {
    const { session, settle, shown } = sessionOver(longNote);
    let keys = session.getFrame().keys;
    expect(keys.length).toBeGreaterThan(10);
    expect(keys.length).toBeLessThan(500);
    expect(session.getFrame().unreadLines).toBeGreaterThan(3000);
    expect(shown()).toEqual([]);
    // Stand-ins are sized by their source.
    expect(session.unit(keys[3]).lines).toBe(2);
    session.want(keys.slice(5, 15));
    settle();
    expect(shown()).toEqual(keys.slice(5, 15));
    expect(session.getFrame().complete).toBe(true);

    // Halfway into what is left: read to there and a little past it, no further.
    const before = keys.length;
    session.wantUnread(0.5);
    settle();
    keys = session.getFrame().keys;
    expect(keys.length).toBeGreaterThan(before + 1000);
    expect(keys.length).toBeLessThan(2000);
    expect(session.getFrame().complete).toBe(true);
    session.wantUnread(1);
    settle();
    expect(session.getFrame().keys).toHaveLength(2500);
    expect(session.getFrame().unreadLines).toBe(0);
    expect(shown()).toEqual(keys.slice(5, 15));
  });

  it("keeps a shown block shown through an edit, and reads and shows everything for printing", () => {
    const { store, session, settle, shown } = sessionOver(longNote);
    const keys = session.getFrame().keys;
    session.want([keys[5]]);
    settle();
    const at = store.text().indexOf("Paragrafo 5.");
    store.replace(store.text().slice(0, at) + "Modificato " + store.text().slice(at));
    settle();
    expect(shown()).toEqual([keys[5]]);
    // An edit in the part not read yet leaves what is read as it is.
    const far = store.text().indexOf("Paragrafo 2001.");
    store.replace(store.text().slice(0, far) + "## Aggiunta\n\n" + store.text().slice(far));
    settle();
    expect(session.getFrame().keys.slice(0, keys.length)).toEqual(keys);

    session.showEverything(true);
    expect(session.getFrame().complete).toBe(false);
    settle();
    expect(shown()).toHaveLength(2501);
    expect(session.getFrame().unreadLines).toBe(0);
    expect(session.getFrame().complete).toBe(true);
  });

  it.each([
    ["read already", "parte-1"],
    ["not read yet", "parte-17"],
  ])("reveals the block of a heading %s, for the map", (_case, id) => {
    const { session, settle, shown } = sessionOver(longNote);
    session.reveal(id);
    settle();
    const key = shown()[0];
    expect(session.unit(key).slots.map((slot) => slot.id)).toEqual([id]);
    expect(shown()).toHaveLength(4);
  });

  it("shows a note of ordinary length whole", () => {
    const { session, shown } = sessionOver(longNote.slice(0, 20_000));
    expect(shown()).toEqual(session.getFrame().keys);
    expect(session.getFrame().unreadLines).toBe(0);
  });
});

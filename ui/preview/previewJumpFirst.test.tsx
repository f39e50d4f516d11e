import { ChangeSet } from "@codemirror/state";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import { LivePreview } from "./LivePreview";
import type { FromWorker } from "./previewProtocol";
import { PreviewSession } from "./previewSession";
import { PreviewWorkerCore } from "./previewWorkerCore";
import { WholeDocumentPreview } from "./testSupport/wholeDocumentPreview";

afterEach(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

const whole = (source: string) => renderToStaticMarkup(<WholeDocumentPreview source={source} />);

// Every part leans on what comes before it: footnote calls numbered from the
// top (and called again, for the back references), link definitions given
// early, headings whose ids count the same text further up.
const filler = "Parole di riempimento per dare corpo alla sezione. ".repeat(12);
function section(i: number): string {
  const heavy = i >= 200 && i < 215;
  return [
    `## Capitolo ${i}`,
    `Testo con una nota[^n${i % 7}] e un [riferimento][r${i % 5}]. ${filler}`,
    i % 3 === 0 ? "## Intro" : "### Dettagli",
    heavy ? `Molte note[^n${(i + 3) % 7}][^n${(i + 1) % 7}] qui[^n${i % 7}], e [^extra${i}] alla fine.` : `Ancora[^n${(i + 3) % 7}].`,
    i % 40 === 0 ? `[r${(i / 40) % 5}]: /ref-${i}` : "",
  ].join("\n\n");
}
let note = "# Inizio\n\n[r4]: /primo-r4\n\nIn alto[^n6] e [Inizio][r4].\n\n";
for (let i = 0; i < 300; i++) note += section(i) + "\n\n";
note += "# Fine\n\n";
for (let n = 0; n < 7; n++) note += `[^n${n}]: Nota numero ${n}.\n\n`;
for (let i = 200; i < 215; i++) note += `[^extra${i}]: In più, ${i}.\n\n`;

/** The open note's path, with the worker's rounds run one at a time when the test says so. */
function open(text: string) {
  const store = new DocumentStore(text);
  const waiting: (() => void)[] = [];
  let deliver: (message: FromWorker) => void = () => {};
  let last: FromWorker | null = null;
  // Every length counts as long: the note is read only as far as the page asks.
  const core = new PreviewWorkerCore(
    (message) => deliver((last = message)),
    (run) => waiting.push(run),
    () => performance.now(),
    0,
  );
  /** Whether the worker's last answer was whole for what it read. */
  const answeredWhole = () => last?.type === "update" && last.complete;
  const session = new PreviewSession(
    store,
    { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
    (run) => run(),
  );
  const step = () => waiting.shift()?.();
  const drain = () => {
    for (let rounds = 0; waiting.length > 0; rounds++) {
      expect(rounds).toBeLessThan(2000);
      step();
    }
  };
  const markup = () => renderToStaticMarkup(<LivePreview session={session} scrollContainer={null} />);
  /** What is read, without the stand-ins around it and the closing tag. */
  const read = () =>
    markup()
      .replace(/<\/div>$/, "")
      .replace(/<div data-preview-unread-above[^>]*><\/div>/, "")
      .replace(/<div data-preview-unread[^>]*><\/div>/, "");
  const edit = (at: number, remove: number, insert: string) => {
    const changes = ChangeSet.of({ from: at, to: at + remove, insert }, store.doc.length);
    store.update(changes, changes.apply(store.doc));
  };
  drain();
  return { store, session, step, drain, markup, read, edit, waiting, answeredWhole };
}

/**
 * Runs the worker's rounds until the preview has the heading `id`, and on
 * until what it read from there is whole (a busy machine may need more than
 * one round); how many rounds the heading took.
 */
function untilShown(view: ReturnType<typeof open>, id: string): number {
  for (let rounds = 1; view.waiting.length > 0; rounds++) {
    view.step();
    if (!view.markup().includes(`id="${id}"`)) continue;
    while (!view.answeredWhole() && view.waiting.length > 0) view.step();
    return rounds;
  }
  return Infinity;
}

describe("a heading far into a long note, gone to from the map", () => {
  it.each([
    ["a heading of its own", "capitolo-150"],
    ["a heading whose text comes many times above it", "intro-60"],
    ["a heading among many footnote calls", "capitolo-205"],
  ])("shows %s before the part above is read, as a whole-document render shows it", (_name, id) => {
    const view = open(note);
    expect(view.markup()).not.toContain(`id="${id}"`);
    view.session.reveal(id);
    expect(untilShown(view, id)).toBeLessThanOrEqual(2);
    const frame = view.session.getFrame();
    expect(frame.unreadAboveLines).toBeGreaterThan(0);
    expect(view.markup()).not.toContain('id="inizio"');
    // Ids, footnote numbers and back references, definitions given above: as in the whole note.
    const window = view.read().replace(/^<div[^>]*>/, "");
    expect(window.length).toBeGreaterThan(1000);
    expect(whole(note)).toContain(window);

    view.drain();
    expect(view.session.getFrame().unreadAboveLines).toBe(0);
    expect(whole(note).startsWith(view.read())).toBe(true);
    view.session.wantUnread(1);
    view.drain();
    expect(view.markup()).toBe(whole(note));
  }, 120_000);

  it("ends as a whole-document render through edits made while the part above is still being read", () => {
    const view = open(note);
    view.session.reveal("capitolo-250");
    untilShown(view, "capitolo-250");
    expect(view.session.getFrame().unreadAboveLines).toBeGreaterThan(0);
    const text = () => view.store.text();
    // Above the part read, inside it, and things that change what it shows: a
    // footnote call and a heading above it, a definition that comes first.
    const edits: [at: () => number, remove: number, insert: string][] = [
      [() => text().indexOf("## Capitolo 30\n"), 0, "Una chiamata nuova[^n5].\n\n"],
      [() => text().indexOf("## Capitolo 251\n"), 0, "Qui scritto.\n\n"],
      [() => text().indexOf("## Capitolo 10\n"), 0, "## Capitolo 250\n\n"],
      [() => text().indexOf("# Inizio"), 0, "[r1]: /nuovo-r1\n\n"],
      [() => text().indexOf("## Capitolo 120\n"), "## Capitolo 120\n".length, ""],
    ];
    let checked = 0;
    for (const [at, remove, insert] of edits) {
      view.edit(at(), remove, insert);
      do view.step();
      while (!view.answeredWhole() && view.waiting.length > 0);
      // While the part above is still unread, what is shown below it follows the edit.
      if (view.session.getFrame().unreadAboveLines > 0) {
        expect(whole(text())).toContain(view.read().replace(/^<div[^>]*>/, ""));
        checked++;
      }
      view.step();
    }
    expect(checked).toBeGreaterThan(2);
    view.drain();
    expect(view.session.getFrame().unreadAboveLines).toBe(0);
    expect(whole(text()).startsWith(view.read())).toBe(true);
    view.session.wantUnread(1);
    view.drain();
    expect(view.markup()).toBe(whole(text()));
  }, 120_000);

  it("reads a heading far above the part read first the same way, and all of it for printing", () => {
    const view = open(note);
    view.session.reveal("capitolo-280");
    untilShown(view, "capitolo-280");
    view.session.reveal("capitolo-100");
    expect(untilShown(view, "capitolo-100")).toBeLessThanOrEqual(2);
    expect(whole(note)).toContain(view.read().replace(/^<div[^>]*>/, ""));
    view.session.showEverything(true);
    view.drain();
    expect(view.session.getFrame().complete).toBe(true);
    expect(view.markup()).toBe(whole(note));
  }, 120_000);
});

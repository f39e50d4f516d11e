import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorText } from "../bridge/errorText";
import { readFirstNote } from "./firstNote";
import { NOT_PLAIN_TEXT_NOTICE, NoteController, type OpenedNote } from "./noteController";
import type { NoteHost } from "./noteHost";
import { welcomeDocument } from "./welcomeDocument";

interface DiskFile {
  text: string;
  plain?: boolean;
  readOnly?: boolean;
}

// The host as the note sees it, checking writes as the real one does. Its
// digests are not SHA-256: a page that hashed on its own would expect the
// wrong thing and be refused.
function fakeHost(initial: Record<string, string | DiskFile>) {
  const files = new Map<string, DiskFile>(
    Object.entries(initial).map(([path, file]) => [path, typeof file === "string" ? { text: file } : file]),
  );
  const digest = (text: string) => `digest(${text})`;
  const unreadable = new Map<string, string>();
  const refused = new Map<string, string>();
  const writes: { path: string; text: string; expect?: string }[] = [];
  const handlers = new Set<(path: string) => void>();
  let watched: string | null = null;
  let gate: Promise<void> | null = null;

  const host: NoteHost = {
    async load(path) {
      const reason = unreadable.get(path);
      if (reason) throw reason;
      const file = files.get(path);
      if (!file) throw `Impossibile leggere il file ${path}: file o cartella inesistente`;
      return { text: file.text, isPlainText: file.plain ?? true, sha256: digest(file.text) };
    },
    async info(path) {
      const file = files.get(path);
      return { exists: file !== undefined, readOnly: file?.readOnly ?? false };
    },
    async write(path, text, expect) {
      writes.push({ path, text, expect });
      if (gate) await gate;
      const reason = refused.get(path);
      if (reason) throw reason;
      const file = files.get(path);
      if (expect !== undefined && !file) throw `La nota ${path} non esiste più`;
      if (expect !== undefined && digest(file!.text) !== expect) throw `La nota ${path} è stata modificata da un altro programma`;
      if (file?.readOnly) throw `${path} è in sola lettura`;
      files.set(path, { text });
      return digest(text);
    },
    async watch(path) {
      watched = path;
    },
    async unwatch() {
      watched = null;
    },
    async onChanged(handler) {
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  };

  return {
    host,
    files,
    writes,
    unreadable,
    refused,
    watched: () => watched,
    text: (path: string) => files.get(path)?.text,
    /** The watch tells of a change to `path`, as it does for any write, ours too. */
    tell(path: string) {
      if (watched === path) for (const handler of handlers) handler(path);
    },
    /** Another program writes (or, with null, removes) the file. */
    external(path: string, text: string | null) {
      if (text === null) files.delete(path);
      else files.set(path, { text });
      this.tell(path);
    },
    /** Writes wait until the returned function is called. */
    hold(): () => void {
      let release = () => {};
      gate = new Promise<void>((resolve) => (release = resolve));
      return () => {
        gate = null;
        release();
      };
    },
  };
}

function setup(initial: Record<string, string | DiskFile>, first?: (host: NoteHost) => OpenedNote | null) {
  const disk = fakeHost(initial);
  const toasts: string[] = [];
  const alerts: string[] = [];
  const navigated: (string | null)[] = [];
  const replaced: string[] = [];
  const savedPaths: string[] = [];
  const controller: NoteController = new NoteController({
    host: disk.host,
    // What the app does with the request: the chosen note comes back.
    navigate: (path) => {
      navigated.push(path);
      controller.open(path);
    },
    notify: (message) => toasts.push(message),
    alert: (heading, e) => alerts.push(`${heading} ${errorText(e)}`),
    history: () => ({
      saved: (path) => void savedPaths.push(path),
      beforeReplace: async (_path, text) => void replaced.push(text),
    }),
    now: () => 42,
    opened: first?.(disk.host),
  });
  const detach = controller.attach();
  const type = (text: string) => controller.store.replace(text);
  return { controller, disk, toasts, alerts, navigated, replaced, savedPaths, detach, type, state: () => controller.getSnapshot() };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

async function opened(initial: Record<string, string | DiskFile>, path: string) {
  const t = setup(initial);
  t.controller.open(path);
  await settle();
  return t;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("loading a note", () => {
  it("shows its text and read-only state, and watches it", async () => {
    const t = await opened({ "/v/a.md": { text: "# A\n", readOnly: true } }, "/v/a.md");
    expect(t.controller.store.text()).toBe("# A\n");
    expect(t.state()).toMatchObject({ docPath: "/v/a.md", readOnly: true, hasUnsaved: false, diskNotice: null });
    expect(t.disk.watched()).toBe("/v/a.md");
  });

  it("a note that is not UTF-8 is shown with a warning and written only when asked", async () => {
    const t = await opened({ "/v/bin.md": { text: "ok \uFFFD", plain: false } }, "/v/bin.md");
    expect(t.toasts).toEqual([NOT_PLAIN_TEXT_NOTICE]);
    t.type("ok \uFFFD modificato");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.writes).toEqual([]);
    await t.controller.save();
    expect(t.disk.text("/v/bin.md")).toBe("ok \uFFFD modificato");
  });

  it.each([
    { what: "missing", from: "/v/a.md", setup: () => {}, toast: "La nota «b.md» non si apre: Impossibile leggere il file /v/b.md: file o cartella inesistente" },
    {
      what: "missing, nothing open",
      from: null,
      setup: () => {},
      toast: "La nota «b.md» non si apre: Impossibile leggere il file /v/b.md: file o cartella inesistente",
    },
    {
      what: "unreadable",
      from: "/v/a.md",
      setup: (disk: ReturnType<typeof fakeHost>) => {
        disk.files.set("/v/b.md", { text: "di b" });
        disk.unreadable.set("/v/b.md", "Permesso negato");
      },
      toast: "La nota «b.md» non si apre: Permesso negato",
    },
  ])("a note that fails to load ($what) says so and leaves the editor as it was", async ({ from, setup: prepare, toast }) => {
    const t = setup({ "/v/a.md": "di a" });
    prepare(t.disk);
    if (from) {
      t.controller.open(from);
      await settle();
      t.type("di a, modificata");
    }
    t.controller.open("/v/b.md");
    await settle();
    expect(t.toasts).toEqual([toast]);
    expect(t.navigated).toEqual([from]);
    expect(t.state().docPath).toBe(from);
    expect(t.controller.store.text()).toBe(from ? "di a, modificata" : welcomeDocument);
    // Saving goes on to the note still shown, never to the one that failed.
    t.type(from ? "di a, ancora" : "benvenuto");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.writes.every((w) => w.path === "/v/a.md")).toBe(true);
    if (from) expect(t.disk.text("/v/a.md")).toBe("di a, ancora");
  });

  it("leaving a note writes its edit first; when that write fails the note stays open", async () => {
    const t = await opened({ "/v/a.md": "A", "/v/b.md": "B" }, "/v/a.md");
    t.type("A2");
    t.controller.open("/v/b.md");
    await settle();
    expect(t.disk.text("/v/a.md")).toBe("A2");
    expect(t.state().docPath).toBe("/v/b.md");

    t.type("B2");
    t.disk.refused.set("/v/b.md", "Disco pieno");
    t.controller.open("/v/a.md");
    await settle();
    expect(t.alerts).toEqual(["Errore salvataggio: Disco pieno"]);
    expect(t.navigated).toEqual(["/v/b.md"]);
    expect(t.state()).toMatchObject({ docPath: "/v/b.md", hasUnsaved: true, saveError: "Disco pieno" });
    expect(t.controller.store.text()).toBe("B2");
  });
});

describe("a note read before the first render", () => {
  async function readAhead(initial: Record<string, string | DiskFile>, path: string | null) {
    const early = fakeHost(initial);
    const read = readFirstNote(path, early.host);
    await settle();
    return read;
  }

  it("is there from the start, watched, and not read again", async () => {
    const first = await readAhead({ "/v/a.md": { text: "# A\n", readOnly: true } }, "/v/a.md");
    expect(first).toMatchObject({ path: "/v/a.md", readOnly: true, loaded: { text: "# A\n", sha256: "digest(# A\n)" } });
    const t = setup({ "/v/a.md": { text: "# A\n", readOnly: true } }, () => first);
    const load = vi.spyOn(t.disk.host, "load");
    expect(t.controller.store.text()).toBe("# A\n");
    expect(t.state()).toMatchObject({ docPath: "/v/a.md", readOnly: true, hasUnsaved: false });
    // The app opens the note it stored: nothing to load.
    t.controller.open("/v/a.md");
    await settle();
    expect(load).not.toHaveBeenCalled();
    expect(t.disk.watched()).toBe("/v/a.md");
  });

  it("saves over the text it was read with, and a change on disk meanwhile is not overwritten", async () => {
    const first = await readAhead({ "/v/a.md": "uno" }, "/v/a.md");
    const t = setup({ "/v/a.md": "uno" }, () => first);
    t.controller.open("/v/a.md");
    t.type("uno due");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.writes).toEqual([{ path: "/v/a.md", text: "uno due", expect: "digest(uno)" }]);

    const again = await readAhead({ "/v/b.md": "prima" }, "/v/b.md");
    const u = setup({ "/v/b.md": "prima" }, () => again);
    u.controller.open("/v/b.md");
    u.disk.files.set("/v/b.md", { text: "di un altro" });
    u.type("mia");
    await vi.advanceTimersByTimeAsync(1000);
    expect(u.disk.text("/v/b.md")).toBe("di un altro");
    expect(u.state().saveError).toContain("modificata da un altro programma");
  });

  it("a note that is not UTF-8 still warns, once attached", async () => {
    const first = await readAhead({ "/v/bin.md": { text: "ok \uFFFD", plain: false } }, "/v/bin.md");
    const t = setup({ "/v/bin.md": { text: "ok \uFFFD", plain: false } }, () => first);
    expect(t.toasts).toEqual([NOT_PLAIN_TEXT_NOTICE]);
    t.type("ok \uFFFD modificato");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.writes).toEqual([]);
  });

  it.each([
    { what: "no stored note", files: {}, path: null },
    { what: "a note that is gone", files: {}, path: "/v/gone.md" },
  ])("gives nothing for $what, and the ordinary load says why", async ({ files, path }) => {
    expect(await readAhead(files, path)).toBeNull();
    const t = setup(files, () => null);
    expect(t.controller.store.text()).toBe(welcomeDocument);
    t.controller.open(path);
    await settle();
    if (path) expect(t.toasts).toEqual([`La nota «gone.md» non si apre: Impossibile leggere il file ${path}: file o cartella inesistente`]);
  });

  it("gives nothing when the host takes too long, so the app starts without it", async () => {
    const slow = fakeHost({ "/v/a.md": "uno" });
    slow.host.load = () => new Promise(() => {});
    const read = readFirstNote("/v/a.md", slow.host, 300);
    let result: OpenedNote | null | undefined;
    void read.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(299);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(result).toBeNull();
  });

  it("a note read ahead for another path than the one chosen is not used", async () => {
    const first = await readAhead({ "/v/a.md": "di a" }, "/v/a.md");
    const t = setup({ "/v/a.md": "di a", "/v/b.md": "di b" }, () => first);
    t.controller.open("/v/b.md");
    await settle();
    expect(t.controller.store.text()).toBe("di b");
    expect(t.state().docPath).toBe("/v/b.md");
    expect(t.disk.watched()).toBe("/v/b.md");
  });
});

describe("saving", () => {
  it("writes a second after the last key, over the text it read, and clears the unsaved marker", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno due");
    expect(t.state().hasUnsaved).toBe(true);
    await vi.advanceTimersByTimeAsync(900);
    t.type("uno due tre");
    await vi.advanceTimersByTimeAsync(999);
    expect(t.disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.disk.writes).toEqual([{ path: "/v/a.md", text: "uno due tre", expect: "digest(uno)" }]);
    expect(t.state()).toMatchObject({ hasUnsaved: false, savedAt: 42, saveError: null });
    expect(t.savedPaths).toEqual(["/v/a.md"]);
  });

  it("a failed timed save is told once and kept; the next good save clears the failure", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.disk.refused.set("/v/a.md", "Disco pieno");
    t.type("uno due");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.toasts).toEqual(["Salvataggio non riuscito: Disco pieno"]);
    expect(t.state()).toMatchObject({ hasUnsaved: true, saveError: "Disco pieno" });
    t.disk.refused.clear();
    await t.controller.save();
    expect(t.disk.text("/v/a.md")).toBe("uno due");
    expect(t.state()).toMatchObject({ hasUnsaved: false, saveError: null });
  });

  it("a failed save asked for is shown in an alert, not a toast", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.disk.refused.set("/v/a.md", "Permesso negato");
    await t.controller.save();
    expect(t.alerts).toEqual(["Errore salvataggio: Permesso negato"]);
    expect(t.toasts).toEqual([]);
    expect(t.state().saveError).toBe("Permesso negato");
  });

  it("saves asked while one is writing wait their turn, each over what the one before wrote", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    const release = t.disk.hold();
    t.type("uno due");
    const first = t.controller.save();
    t.type("uno due tre");
    const second = t.controller.save();
    await settle();
    expect(t.disk.writes.map((w) => w.text)).toEqual(["uno due"]);
    release();
    await Promise.all([first, second]);
    expect(t.disk.writes).toEqual([
      { path: "/v/a.md", text: "uno due", expect: "digest(uno)" },
      { path: "/v/a.md", text: "uno due tre", expect: "digest(uno due)" },
    ]);
    expect(t.alerts).toEqual([]);
    expect(t.state().hasUnsaved).toBe(false);
  });

  it("edits made while a save is writing stay unsaved and are written after it", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    const release = t.disk.hold();
    t.type("uno due");
    await vi.advanceTimersByTimeAsync(1000);
    t.type("uno due tre");
    release();
    await settle();
    expect(t.disk.text("/v/a.md")).toBe("uno due");
    expect(t.state().hasUnsaved).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.text("/v/a.md")).toBe("uno due tre");
    expect(t.state().hasUnsaved).toBe(false);
  });
});

describe("watching the note on disk", () => {
  it("our own write, told by the watch while typing goes on, raises nothing", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno due");
    await vi.advanceTimersByTimeAsync(1000);
    t.disk.tell("/v/a.md");
    t.type("uno due tre");
    await vi.advanceTimersByTimeAsync(300);
    expect(t.state().diskNotice).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.text("/v/a.md")).toBe("uno due tre");
  });

  it("another program's change is loaded when there is nothing unsaved, and later edits go over it", async () => {
    const t = await opened({ "/v/a.md": "uno\ndue\n" }, "/v/a.md");
    t.disk.external("/v/a.md", "uno\nDUE\n");
    await vi.advanceTimersByTimeAsync(199);
    expect(t.controller.store.text()).toBe("uno\ndue\n");
    await vi.advanceTimersByTimeAsync(1);
    expect(t.controller.store.text()).toBe("uno\nDUE\n");
    expect(t.replaced).toEqual(["uno\ndue\n"]);
    expect(t.state()).toMatchObject({ hasUnsaved: false, diskNotice: null });
    t.type("uno\nDUE\ntre\n");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.writes.at(-1)).toEqual({ path: "/v/a.md", text: "uno\nDUE\ntre\n", expect: "digest(uno\nDUE\n)" });
  });

  it.each([
    { what: "changed", change: "di un altro", notice: "changed" },
    { what: "removed", change: null, notice: "missing" },
  ] as const)("a note $what on disk while edits are unsaved asks, and nothing is written meanwhile", async ({ change, notice }) => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno mio");
    t.disk.external("/v/a.md", change);
    await vi.advanceTimersByTimeAsync(200);
    expect(t.state().diskNotice).toBe(notice);
    t.type("uno mio, ancora");
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.writes).toEqual([]);
    expect(t.disk.text("/v/a.md")).toBe(change ?? undefined);
  });
});

describe("choosing after a change on disk", () => {
  async function conflict() {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno mio");
    t.disk.external("/v/a.md", "di un altro");
    await vi.advanceTimersByTimeAsync(200);
    expect(t.state().diskNotice).toBe("changed");
    return t;
  }

  it("reloading shows the disk's text and drops the edits", async () => {
    const t = await conflict();
    await t.controller.reloadFromDisk();
    expect(t.controller.store.text()).toBe("di un altro");
    expect(t.replaced).toEqual(["uno mio"]);
    expect(t.state()).toMatchObject({ hasUnsaved: false, diskNotice: null });
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.writes).toEqual([]);
  });

  it("keeping mine writes over the version shown, and saving resumes", async () => {
    const t = await conflict();
    await t.controller.keepMine();
    expect(t.disk.writes).toEqual([{ path: "/v/a.md", text: "uno mio", expect: "digest(di un altro)" }]);
    expect(t.state()).toMatchObject({ hasUnsaved: false, diskNotice: null });
    t.type("uno mio, poi");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.text("/v/a.md")).toBe("uno mio, poi");
  });

  it("keeping mine is refused when the file changed again after the notice", async () => {
    const t = await conflict();
    t.disk.files.set("/v/a.md", { text: "di un altro, di nuovo" });
    await t.controller.keepMine();
    expect(t.disk.text("/v/a.md")).toBe("di un altro, di nuovo");
    expect(t.toasts).toEqual(["Salvataggio non riuscito: La nota /v/a.md è stata modificata da un altro programma"]);
    expect(t.state().diskNotice).toBe("changed");
  });

  it("keeping mine writes a removed note anew", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno mio");
    t.disk.external("/v/a.md", null);
    await vi.advanceTimersByTimeAsync(200);
    await t.controller.keepMine();
    expect(t.disk.writes).toEqual([{ path: "/v/a.md", text: "uno mio", expect: undefined }]);
    expect(t.state().diskNotice).toBeNull();
  });
});

describe("closing", () => {
  it.each([
    { what: "nothing unsaved", file: "uno", edit: null, refuse: false, answer: true, onDisk: "uno" },
    { what: "a pending edit", file: "uno", edit: "uno due", refuse: false, answer: true, onDisk: "uno due" },
    { what: "a write that fails", file: "uno", edit: "uno due", refuse: true, answer: false, onDisk: "uno" },
    { what: "an edit to a note not UTF-8", file: { text: "x\uFFFD", plain: false }, edit: "x\uFFFD y", refuse: false, answer: false, onDisk: "x\uFFFD" },
  ])("with $what the window may close only once the text is safe", async ({ file, edit, refuse, answer, onDisk }) => {
    const t = await opened({ "/v/a.md": file }, "/v/a.md");
    if (edit) t.type(edit);
    if (refuse) t.disk.refused.set("/v/a.md", "Disco pieno");
    await expect(t.controller.beforeClose()).resolves.toBe(answer);
    expect(t.disk.text("/v/a.md")).toBe(onDisk);
  });

  it("the page going away posts the pending write at once", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno due");
    t.controller.pageHidden();
    // No time passes: the timed save would still be a second away.
    await settle();
    expect(t.disk.writes.map((w) => w.text)).toEqual(["uno due"]);
  });

  it("flush writes the pending edit and rejects with its failure", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno due");
    await t.controller.flush();
    expect(t.disk.text("/v/a.md")).toBe("uno due");
    t.type("uno tre");
    t.disk.refused.set("/v/a.md", "Disco pieno");
    await expect(t.controller.flush()).rejects.toBe("Disco pieno");
    expect(t.state()).toMatchObject({ hasUnsaved: true, saveError: "Disco pieno" });
  });
});

describe("moving and removing the open note", () => {
  it("a move writes the pending edit first, then the editor and its save time follow the note", async () => {
    const t = await opened({ "/v/a/n.md": "uno" }, "/v/a/n.md");
    t.type("uno due");
    await expect(
      t.controller.moveOpenNote("/v/a", "/v/b", async () => {
        t.disk.files.set("/v/b/n.md", t.disk.files.get("/v/a/n.md")!);
        t.disk.files.delete("/v/a/n.md");
      }),
    ).resolves.toBeUndefined();
    expect(t.disk.text("/v/b/n.md")).toBe("uno due");
    expect(t.state()).toMatchObject({ docPath: "/v/b/n.md", savedAt: 42 });
    expect(t.navigated).toEqual(["/v/b/n.md"]);
    expect(t.disk.watched()).toBe("/v/b/n.md");
    t.type("uno due tre");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.text("/v/b/n.md")).toBe("uno due tre");
    expect(t.disk.files.has("/v/a/n.md")).toBe(false);
  });

  it("a refused move leaves the note where it was, saving on", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    await expect(t.controller.moveOpenNote("/v/a.md", "/v/b.md", () => Promise.reject("Esiste già"))).rejects.toBe("Esiste già");
    expect(t.state().docPath).toBe("/v/a.md");
    t.type("uno due");
    await vi.advanceTimersByTimeAsync(1000);
    expect(t.disk.text("/v/a.md")).toBe("uno due");
  });

  it("removing the open note saves it first, then closes it; nothing writes it back", async () => {
    const t = await opened({ "/v/a.md": "uno" }, "/v/a.md");
    t.type("uno due");
    const seen: (string | undefined)[] = [];
    await t.controller.removeOpenNote("/v/a.md", async () => {
      seen.push(t.disk.text("/v/a.md"));
      t.disk.files.delete("/v/a.md");
    });
    expect(seen).toEqual(["uno due"]);
    expect(t.state()).toMatchObject({ docPath: null, hasUnsaved: false });
    expect(t.navigated).toEqual([null]);
    expect(t.controller.store.text()).toBe(welcomeDocument);
    await vi.advanceTimersByTimeAsync(3000);
    expect(t.disk.files.has("/v/a.md")).toBe(false);
  });
});

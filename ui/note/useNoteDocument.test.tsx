// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useNoteDocument } from "./useNoteDocument";

// The disk: what the note file service reads and writes.
const files = new Map<string, string>();
// Paths whose writes the host refuses.
const refused = new Set<string>();
vi.mock("../vault/vault", async (original) => ({
  ...(await original<typeof import("../vault/vault")>()),
  loadNote: async (path: string) => {
    const text = files.get(path);
    if (text === undefined) throw `inesistente: ${path}`;
    return { text, isPlainText: true };
  },
  loadNoteWithDigest: async (path: string) => {
    const text = files.get(path);
    if (text === undefined) throw `inesistente: ${path}`;
    return { text, isPlainText: true, sha256: `sha:${text}` };
  },
  writeNote: async (path: string, text: string) => {
    if (refused.has(path)) throw `Percorso non consentito: ${path}`;
    files.set(path, text);
  },
}));

function openNote(path: string) {
  const hook = renderHook(() => {
    const [activePath, setActivePath] = useState<string | null>(path);
    return { activePath, setActivePath, doc: useNoteDocument(activePath, setActivePath, () => {}) };
  });
  return hook;
}

beforeEach(() => {
  files.clear();
  refused.clear();
  vi.useRealTimers();
});

describe("moving and removing the open note", () => {
  it("writes the pending edits, moves, then follows the note and saves later edits at the new path", async () => {
    files.set("/v/a/bozza.md", "prima");
    const { result } = openNote("/v/a/bozza.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a/bozza.md"));
    act(() => result.current.doc.store.replace("prima seconda"));

    const order: string[] = [];
    await act(() =>
      result.current.doc.moveOpenNote("/v/a", "/v/b", async () => {
        order.push(`moved with ${files.get("/v/a/bozza.md")}`);
        files.set("/v/b/bozza.md", files.get("/v/a/bozza.md")!);
        files.delete("/v/a/bozza.md");
      }),
    );
    expect(order).toEqual(["moved with prima seconda"]);
    expect(result.current.activePath).toBe("/v/b/bozza.md");
    expect(result.current.doc.docPath).toBe("/v/b/bozza.md");
    expect(result.current.doc.hasUnsaved).toBe(false);

    act(() => result.current.doc.store.replace("terza"));
    await waitFor(() => expect(files.get("/v/b/bozza.md")).toBe("terza"), { timeout: 3000 });
    expect(files.has("/v/a/bozza.md")).toBe(false);
  });

  it("a refused move keeps the note where it was, its edits saved and saving on", async () => {
    files.set("/v/a.md", "uno");
    const { result } = openNote("/v/a.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    act(() => result.current.doc.store.replace("uno due"));
    await expect(
      act(() => result.current.doc.moveOpenNote("/v/a.md", "/v/b.md", () => Promise.reject("Esiste già"))),
    ).rejects.toBe("Esiste già");
    expect(files.get("/v/a.md")).toBe("uno due");
    expect(result.current.doc.docPath).toBe("/v/a.md");
    act(() => result.current.doc.store.replace("uno due tre"));
    await waitFor(() => expect(files.get("/v/a.md")).toBe("uno due tre"), { timeout: 3000 });
  });

  it("moving another note leaves the open one alone; removing the open one closes it", async () => {
    files.set("/v/a.md", "A");
    const { result } = openNote("/v/a.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    const move = vi.fn(async () => {});
    await act(() => result.current.doc.moveOpenNote("/v/ab.md", "/v/c.md", move));
    expect(move).toHaveBeenCalled();
    expect(result.current.doc.docPath).toBe("/v/a.md");

    act(() => result.current.doc.store.replace("A modificata"));
    await act(() => result.current.doc.removeOpenNote("/v/a.md", async () => void files.delete("/v/a.md")));
    expect(result.current.activePath).toBeNull();
    expect(result.current.doc.docPath).toBeNull();
    // Nothing writes the removed note back.
    await new Promise((r) => setTimeout(r, 1300));
    expect(files.has("/v/a.md")).toBe(false);
  });
});

describe("writing the pending edit before the vault changes", () => {
  it("flush writes the edit at once, and once written there is nothing left to write", async () => {
    files.set("/v/a.md", "uno");
    const { result } = openNote("/v/a.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    act(() => result.current.doc.store.replace("uno due"));
    await act(() => result.current.doc.flush());
    expect(files.get("/v/a.md")).toBe("uno due");
    expect(result.current.doc.hasUnsaved).toBe(false);
    // Nothing pending: no write at all, so a refused path cannot fail it.
    refused.add("/v/a.md");
    await act(() => result.current.doc.flush());
  });

  it("a refused write rejects the flush and keeps the edit, shown as unsaved", async () => {
    files.set("/v/a.md", "uno");
    const { result } = openNote("/v/a.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    act(() => result.current.doc.store.replace("uno tre"));
    refused.add("/v/a.md");
    let failure: unknown = null;
    await act(() => result.current.doc.flush().catch((e: unknown) => void (failure = e)));
    expect(failure).toBe("Percorso non consentito: /v/a.md");
    expect(files.get("/v/a.md")).toBe("uno");
    expect(result.current.doc.store.text()).toBe("uno tre");
    expect(result.current.doc.hasUnsaved).toBe(true);
    expect(result.current.doc.saveError).toBe("Percorso non consentito: /v/a.md");
  });
});

describe("the time of the last save", () => {
  it("is the open note's own: the save made on leaving a note is not shown for the next", async () => {
    files.set("/v/a.md", "A");
    files.set("/v/b.md", "B");
    const { result } = openNote("/v/a.md");
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    expect(result.current.doc.savedAt).toBeNull();
    act(() => result.current.doc.store.replace("A modificata"));
    // Leaving writes the edit to a.md at once.
    act(() => result.current.setActivePath("/v/b.md"));
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/b.md"));
    expect(files.get("/v/a.md")).toBe("A modificata");
    expect(result.current.doc.savedAt).toBeNull();

    await act(() => result.current.doc.save());
    const bSaved = result.current.doc.savedAt;
    expect(bSaved).not.toBeNull();
    // Back on a.md: its own time.
    act(() => result.current.setActivePath("/v/a.md"));
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/a.md"));
    expect(result.current.doc.savedAt).not.toBeNull();
    act(() => result.current.setActivePath("/v/b.md"));
    await waitFor(() => expect(result.current.doc.docPath).toBe("/v/b.md"));
    expect(result.current.doc.savedAt).toBe(bSaved);
    // Moving the note keeps its time with it.
    await act(() => result.current.doc.moveOpenNote("/v/b.md", "/v/c.md", async () => void files.set("/v/c.md", files.get("/v/b.md")!)));
    expect(result.current.doc.savedAt).toBe(bSaved);
  });
});

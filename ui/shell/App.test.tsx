// @vitest-environment jsdom
import { EditorView } from "@codemirror/view";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { App } from "./App";
import { persistentSettings } from "./settings";
import { welcomeDocument } from "../note/welcomeDocument";

// jsdom does not lay text out; the editor only needs these to exist.
beforeAll(() => {
  Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect = () => new DOMRect();
});
beforeEach(() => localStorage.clear());
afterEach(cleanup);

const editor = () => EditorView.findFromDOM(document.querySelector<HTMLElement>(".cm-editor")!);
const stored = (key: string) => JSON.parse(localStorage.getItem(key) ?? "undefined");

describe("App with no vault", () => {
  it("first start shows the welcome text, writes every setting and offers nothing to save", () => {
    render(<App />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Folioray");
    expect(editor()!.state.doc.toString()).toBe(welcomeDocument);
    expect((screen.getByTitle("Salva (⌘S)") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByTitle("Nascondi mappa documento")).toBeTruthy();
    for (const { key, initial } of Object.values(persistentSettings)) expect(stored(key)).toEqual(initial);
    expect(localStorage.length).toBe(Object.keys(persistentSettings).length);
    expect(document.querySelector('[data-export-target="true"]')).not.toBeNull();
  });

  it("starts in the stored view mode", () => {
    localStorage.setItem("fol:view", '"preview"');
    render(<App />);
    expect(document.querySelector(".cm-editor")).toBeNull();
    expect(screen.queryByTitle("Titolo H1")).toBeNull();
  });

  it("typing over the welcome text never marks anything unsaved", () => {
    render(<App />);
    act(() => editor()!.dispatch({ changes: { from: 0, insert: "ciao " } }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Folioray");
    expect(document.body.textContent).toContain("nessun file");
  });

  it("switching to preview and back keeps the text and hands over a new editor", () => {
    render(<App />);
    act(() => editor()!.dispatch({ changes: { from: 0, insert: "X" } }));
    fireEvent.click(screen.getByTitle("Preview"));
    expect(stored("fol:view")).toBe("preview");
    expect(document.querySelector(".cm-editor")).toBeNull();
    fireEvent.click(screen.getByTitle("Split"));
    expect(editor()!.state.doc.toString()).toBe("X" + welcomeDocument);
    fireEvent.click(screen.getByTitle("Titolo H1"));
    expect(editor()!.state.doc.toString().startsWith("# X# Folioray")).toBe(true);
  });

  it.each([
    { press: { key: "r", ctrlKey: true }, starts: true },
    { press: { key: "r", metaKey: true }, starts: true },
    { press: { key: "R", ctrlKey: true, shiftKey: true }, starts: false },
  ])("run shortcut $press starts the run flow", async ({ press, starts }) => {
    render(<App />);
    fireEvent.keyDown(window, press);
    // Without a host no key can be found, so the flow asks for one in the settings.
    if (starts) expect(await screen.findByRole("dialog", { name: "Impostazioni" })).toBeTruthy();
    else {
      await new Promise((r) => setTimeout(r, 50));
      expect(screen.queryByRole("dialog", { name: "Impostazioni" })).toBeNull();
    }
  });

  it("panel toggles show at most one right panel", () => {
    render(<App />);
    fireEvent.click(screen.getByTitle("Mostra Runner"));
    expect(stored("fol:rightPanel")).toBe("runner");
    fireEvent.click(screen.getByTitle("Mostra mappa documento"));
    expect(stored("fol:rightPanel")).toBe("map");
    fireEvent.click(screen.getByTitle("Nascondi mappa documento"));
    expect(stored("fol:rightPanel")).toBe("none");
  });
});

describe("App started with the stored note already read", () => {
  const firstNote = { path: "/v/nota.md", loaded: { text: "# Nota letta prima\n\nTesto.\n", isPlainText: true, sha256: "d1" }, readOnly: false };

  it("shows that note, titled, in its first render: never the welcome text", () => {
    localStorage.setItem("fol:vault", JSON.stringify("/v"));
    localStorage.setItem("fol:active", JSON.stringify("/v/nota.md"));
    render(<App firstNote={firstNote} />);
    expect(editor()!.state.doc.toString()).toBe("# Nota letta prima\n\nTesto.\n");
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("nota");
  });

  it("a note read for another path than the stored one is not shown", () => {
    localStorage.setItem("fol:active", JSON.stringify("/v/altra.md"));
    render(<App firstNote={firstNote} />);
    expect(editor()!.state.doc.toString()).not.toContain("Nota letta prima");
  });
});

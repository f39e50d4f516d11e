// @vitest-environment jsdom
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { undo, history as undoHistory } from "@codemirror/commands";
import { describe, expect, it } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import { NoteHistory, type HistoryHost } from "./noteHistory";

function recordingHost() {
  const snapshots: { path: string; text: string; reason: string }[] = [];
  const host: HistoryHost = {
    saved: async () => ({}),
    snapshot: async (path, text, reason) => {
      snapshots.push({ path, text, reason });
      return {};
    },
    moved: async () => ({}),
    keep: async () => ({}),
    deleted: async () => ({}),
  };
  return { host, snapshots };
}

// The store fed by a real editor, the way the app pairs them.
function editorOver(store: DocumentStore) {
  const view = new EditorView({
    state: EditorState.create({ doc: store.doc, extensions: [undoHistory()] }),
    parent: document.body,
    dispatch(tr, view) {
      view.update([tr]);
      if (tr.docChanged) store.update(tr.changes, tr.state.doc);
    },
  });
  const detach = store.attachEditor((change) => view.dispatch({ changes: change }));
  return { view, destroy: () => (detach(), view.destroy()) };
}

describe("the text a whole replacement takes away is kept", () => {
  it.each([
    ["replacing everything", (s: DocumentStore) => s.replace("risposta del modello\n"), ["prima\nseconda\n"]],
    ["typing", (s: DocumentStore) => s.patch("prima\nseconda riga\n"), []],
    ["a reload that keeps the first letter", (s: DocumentStore) => s.patch("pXXXX\nYYYYYYY\nZ"), []],
    ["another note taking the store's place", (s: DocumentStore) => s.reset("altra nota\n"), []],
  ])("%s", (_name, act, kept) => {
    const { host, snapshots } = recordingHost();
    const store = new DocumentStore("prima\nseconda\n");
    const stop = new NoteHistory(host).follow(store, () => "/v/a.md");
    act(store);
    stop();
    expect(snapshots.map((s) => s.text)).toEqual(kept);
    for (const s of snapshots) expect(s).toMatchObject({ path: "/v/a.md", reason: "replace" });
  });

  it("through the editor, and again when the replacement is undone", () => {
    const { host, snapshots } = recordingHost();
    const store = new DocumentStore("mio testo\n");
    const editor = editorOver(store);
    const stop = new NoteHistory(host).follow(store, () => "/v/a.md");
    store.replace("sostituito\n");
    expect(editor.view.state.doc.toString()).toBe("sostituito\n");
    undo(editor.view);
    expect(store.text()).toBe("mio testo\n");
    expect(snapshots.map((s) => s.text)).toEqual(["mio testo\n", "sostituito\n"]);
    stop();
    editor.destroy();
  });

  it("nothing is kept for an empty text or when no note is open", () => {
    const { host, snapshots } = recordingHost();
    const empty = new DocumentStore("");
    const history = new NoteHistory(host);
    const stopEmpty = history.follow(empty, () => "/v/a.md");
    empty.replace("nuovo");
    const welcome = new DocumentStore("benvenuto");
    const stopWelcome = history.follow(welcome, () => null);
    welcome.replace("altro");
    stopEmpty();
    stopWelcome();
    expect(snapshots).toEqual([]);
  });
});

import type { EditorView } from "@codemirror/view";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { fs } from "../bridge";
import { LinkIndex, relativeAddress, resolveRelative } from "../common/linkIndex";
import { noteName, parseWikiLink, type FoundLink } from "../common/wikiLinks";
import type { NoteLinkSupport } from "../editor/noteLinks";
import type { WikiLinkResolver } from "../preview/previewContext";
import { slugify } from "../preview/outline";
import type { PreviewSession } from "../preview/previewSession";
import { alertError } from "../bridge/errorText";
import { headingTarget, showHeadingInPreview, showInEditor } from "./notePosition";
import { noteItems, noteRanker } from "../vault/quickOpen";
import { parentFolder } from "../vault/treeRows";
import type { NoteDocument } from "../note/useNoteDocument";
import { joinPath, type VaultEntry } from "../vault/vault";

export interface NoteLinksInput {
  vaultPath: string | null;
  entries: VaultEntry[];
  reload: () => Promise<void>;
  setActivePath: (path: string | null) => void;
  doc: NoteDocument;
  editorView: EditorView | null;
  previewElement: HTMLElement | null;
  preview: PreviewSession | null;
  notify: (message: string) => void;
}

/** A wiki link to a note not made yet, while the user is asked whether to make it. */
export interface PendingNote {
  name: string;
  path: string;
  /** The folder as the question names it, vault-relative ("" for the vault itself). */
  folder: string;
}

const COMPLETIONS = 30;

type Reveal = { path: string; fragment: string } | { path: string; line: number; column: number; length: number };

/**
 * What links between notes need from the vault: the index that resolves
 * them (for the preview, the editor and the export), opening a link's note
 * at its heading, and making the note of a link that reaches none.
 */
export function useNoteLinks({ vaultPath, entries, reload, setActivePath, doc, editorView, previewElement, preview, notify }: NoteLinksInput) {
  const notes = useMemo(() => noteItems(entries), [entries]);
  const index = useMemo(() => new LinkIndex(notes.map((n) => n.path), vaultPath), [notes, vaultPath]);
  const rank = useMemo(() => noteRanker(notes), [notes]);
  const { docPath, store } = doc;
  const latest = useRef({ index, docPath, vaultPath, rank });
  latest.current = { index, docPath, vaultPath, rank };

  // Links resolve from the note they are in; a runner's answer has none, and starts from the vault.
  const fromPath = useCallback(() => latest.current.docPath ?? (latest.current.vaultPath ? `${latest.current.vaultPath}/` : null), []);

  const resolver: WikiLinkResolver = useMemo(
    () => ({
      href(inner) {
        const { target, fragment } = parseWikiLink(inner);
        const hash = fragment ? `#${encodeURIComponent(fragment)}` : "";
        if (target === "") return fragment ? `#${encodeURIComponent(slugify(fragment))}` : null;
        const from = docPath ?? (vaultPath ? `${vaultPath}/` : null);
        const path = from === null ? null : index.resolve(target, from);
        return path === null || from === null ? null : relativeAddress(from, path) + hash;
      },
    }),
    [index, docPath, vaultPath],
  );

  // A heading, or a link's line, to show once its note is in the editor.
  const [reveal, setReveal] = useState<Reveal | null>(null);
  const openNote = useCallback(
    (path: string, fragment: string | null) => {
      setReveal(fragment ? { path, fragment } : null);
      setActivePath(path);
    },
    [setActivePath],
  );
  const openAt = useCallback(
    (target: { path: string; line: number; column: number; length: number }) => {
      setReveal({ ...target });
      setActivePath(target.path);
    },
    [setActivePath],
  );
  // Outlives the effect that starts it: clearing the request re-runs the effect.
  const stopHolding = useRef(() => {});
  useEffect(() => () => stopHolding.current(), []);
  useEffect(() => {
    if (!reveal || docPath !== reveal.path) return;
    setReveal(null);
    stopHolding.current();
    const text = store.text();
    if ("line" in reveal) {
      if (!editorView) return;
      const lines = editorView.state.doc;
      const line = lines.line(Math.min(Math.max(1, reveal.line), lines.lines));
      const from = Math.min(line.from + reveal.column, line.to);
      showInEditor(editorView, from, Math.min(from + reveal.length, line.to));
      editorView.focus();
      return;
    }
    const heading = headingTarget(text, reveal.fragment);
    if (!heading) return;
    if (editorView) showInEditor(editorView, heading.offset);
    if (previewElement) stopHolding.current = showHeadingInPreview(previewElement, preview, text, heading.id);
  }, [reveal, docPath, editorView, previewElement, preview, store]);

  const [pendingNote, setPendingNote] = useState<PendingNote | null>(null);
  /** Opens what a wiki link's inside names; one that reaches no note offers to make it. */
  const openWiki = useCallback(
    (target: string, fragment: string | null) => {
      const { index, docPath, vaultPath } = latest.current;
      if (target === "") {
        if (docPath && fragment) openNote(docPath, fragment);
        return;
      }
      const path = index.resolve(target, fromPath());
      if (path !== null) return openNote(path, fragment);
      if (vaultPath === null) return;
      // Named with its folders, it goes there in the vault; by its name alone, beside the linking note.
      const parts = target.replace(/\\/g, "/").split("/").map((p) => p.trim()).filter((p) => p !== "" && p !== "." && p !== "..");
      const name = noteName(parts.pop() ?? "");
      if (name === "") return;
      const folder = parts.length > 0 ? parts.reduce(joinPath, vaultPath) : docPath ? parentFolder(docPath) : vaultPath;
      const relative = folder === vaultPath ? "" : folder.slice(vaultPath.length + 1);
      setPendingNote({ name, path: joinPath(folder, `${name}.md`), folder: relative });
    },
    [openNote, fromPath],
  );
  const onWikiLink = useCallback((inner: string) => {
    const { target, fragment } = parseWikiLink(inner);
    openWiki(target, fragment);
  }, [openWiki]);

  const createPending = useCallback(async () => {
    const note = pendingNote;
    setPendingNote(null);
    if (!note) return;
    try {
      await fs.mkdir(parentFolder(note.path), { recursive: true });
      if (!(await fs.exists(note.path))) await fs.writeTextFile(note.path, `# ${note.name}\n\n`);
    } catch (e) {
      alertError("Errore creazione nota:", e);
      return;
    }
    await reload();
    setActivePath(note.path);
  }, [pendingNote, reload, setActivePath]);
  const cancelPending = useCallback(() => setPendingNote(null), []);

  const editorLinks: NoteLinkSupport = useMemo(
    () => ({
      complete(query) {
        const { rank, index } = latest.current;
        const from = fromPath();
        return rank(query, [], COMPLETIONS).map((note) => ({ label: note.label, detail: note.folder, insert: index.targetFor(note.path, from) }));
      },
      open(link: FoundLink) {
        if (link.kind === "wiki") return openWiki(link.target, link.fragment);
        const from = latest.current.docPath;
        const path = from === null ? null : resolveRelative(from, link.target);
        if (path !== null && latest.current.index.has(path)) openNote(path, link.fragment);
        else notify(`Nota non trovata: ${link.target.slice(link.target.lastIndexOf("/") + 1)}`);
      },
    }),
    [openWiki, openNote, notify, fromPath],
  );

  /** For the export: where a wiki link of the note at `notePath` leads, relative to that note, or null. */
  const exportLinks = useCallback((notePath: string | null) => {
    const { index, vaultPath } = latest.current;
    const from = notePath ?? (vaultPath ? `${vaultPath}/` : null);
    return (inner: string): string | null => {
      const { target } = parseWikiLink(inner);
      const path = from === null || target === "" ? null : index.resolve(target, from);
      return path === null || from === null ? null : relativeAddress(from, path);
    };
  }, []);

  return {
    index,
    notes,
    resolver,
    editorLinks,
    openNote,
    openAt,
    onWikiLink,
    exportLinks,
    createNote: { note: pendingNote, onConfirm: () => void createPending(), onCancel: cancelPending },
  };
}

import { EditorState, type Extension } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { MergeView, presentableDiff } from "@codemirror/merge";
import { History, RotateCcw } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { DeletedNote, HistoryVersion, NoteHistoryList } from "../bridge/history";
import { DialogCloseButton } from "../common/DialogCloseButton";
import { ModalLayer } from "../common/ModalLayer";
import { changeCounts, changeSummary, charCount, lengthChange, reasonLabel, vaultRelative, versionTime } from "./historyFormat";
import { useEscapeKey } from "../common/useEscapeKey";

/** The open note's history, or the deleted notes of the vault. */
export type HistoryTarget = { kind: "note"; path: string } | { kind: "deleted" };

/** What the dialog reads from the host. */
export interface HistoryReader {
  list(of: { path: string } | { noteId: string }): Promise<NoteHistoryList>;
  read(noteId: string, n: number): Promise<string>;
  deletedList(folder: string): Promise<DeletedNote[]>;
}

export interface HistoryDialogProps {
  target: HistoryTarget | null;
  vaultPath: string | null;
  reader: HistoryReader;
  /** The editor's text when the note at `path` is the one open, else null. */
  currentText: (path: string) => string | null;
  /** Puts `text` back as the note's content (the caller keeps the text it replaces). */
  onRestore: (path: string, text: string) => void;
  /** Writes a deleted note back to disk. */
  onRestoreDeleted: (note: DeletedNote, text: string) => void;
  onClose: () => void;
}

// Past this many changed characters in a stretch the diff takes a faster,
// rougher path, and it stops refining after the time given.
const DIFF_CONFIG = { scanLimit: 20000, timeout: 1500 };

const viewTheme = EditorView.theme(
  {
    "&": { color: "#e4e4e7", backgroundColor: "#09090b", fontSize: "13px" },
    ".cm-content": { fontFamily: "ui-monospace, SFMono-Regular, Menlo, monospace" },
    ".cm-changedLine": { backgroundColor: "rgba(16,185,129,0.08)" },
    ".cm-deletedChunk, .cm-mergeView .cm-merge-a .cm-changedLine": { backgroundColor: "rgba(239,68,68,0.10)" },
    ".cm-changedText": { background: "rgba(16,185,129,0.35)" },
    ".cm-merge-a .cm-changedText": { background: "rgba(239,68,68,0.35)" },
    ".cm-collapsedLines": { color: "#a1a1aa", background: "#18181b" },
  },
  { dark: true },
);

const readOnlyExtensions: Extension = [EditorState.readOnly.of(true), EditorView.editable.of(false), EditorView.lineWrapping, viewTheme];

/** A read-only CodeMirror view of `text`: fast on a long note, unlike a <pre>. */
function TextView({ text }: { text: string }) {
  const parent = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const view = new EditorView({ state: EditorState.create({ doc: text, extensions: readOnlyExtensions }), parent: parent.current! });
    return () => view.destroy();
  }, [text]);
  return <div ref={parent} data-history-text="true" className="h-full overflow-auto [&_.cm-editor]:min-h-full" />;
}

/** The version (left) beside the text it is compared with (right), differences marked. */
function DiffView({ before, after }: { before: string; after: string }) {
  const parent = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const view = new MergeView({
      a: { doc: before, extensions: readOnlyExtensions },
      b: { doc: after, extensions: readOnlyExtensions },
      parent: parent.current!,
      collapseUnchanged: { margin: 3, minSize: 6 },
      diffConfig: DIFF_CONFIG,
    });
    return () => view.destroy();
  }, [before, after]);
  return <div ref={parent} data-history-diff="true" className="h-full overflow-auto" />;
}

type Pane = "version" | "diff";

interface Shown {
  noteId: string;
  version: HistoryVersion;
  text: string;
}

function VersionRow({ version, older, selected, now, onPick }: { version: HistoryVersion; older?: HistoryVersion; selected: boolean; now: number; onPick: () => void }) {
  return (
    <li>
      <button
        type="button"
        data-history-version={version.n}
        aria-selected={selected}
        onClick={onPick}
        className={
          selected
            ? "w-full border-l-2 border-emerald-500 bg-emerald-500/10 px-3 py-2 text-left"
            : "w-full border-l-2 border-transparent px-3 py-2 text-left hover:bg-zinc-800/60"
        }
      >
        <div className={selected ? "text-sm text-emerald-300" : "text-sm text-zinc-200"}>{versionTime(version.at, now)}</div>
        <div className="text-xs text-zinc-400">{reasonLabel(version.reason)}</div>
        <div className="text-xs text-zinc-400" data-history-size="true">
          {charCount(version.chars)} · {lengthChange(version, older)}
        </div>
      </button>
    </li>
  );
}

/**
 * "Cronologia": the versions of a note, newest first; one shown whole or
 * beside the current text with its differences, and "Ripristina" to put it
 * back. For a deleted note, the list of deleted notes comes first.
 */
export function HistoryDialog({ target, vaultPath, reader, currentText, onRestore, onRestoreDeleted, onClose }: HistoryDialogProps) {
  const [deleted, setDeleted] = useState<DeletedNote[] | null>(null);
  const [deletedNote, setDeletedNote] = useState<DeletedNote | null>(null);
  const [list, setList] = useState<NoteHistoryList | null>(null);
  const [shown, setShown] = useState<Shown | null>(null);
  const [pane, setPane] = useState<Pane>("version");
  const [error, setError] = useState<string | null>(null);
  const [compared, setCompared] = useState<{ base: string; label: string; against: string } | null>(null);
  const now = useMemo(() => Date.now(), [list, deleted]);

  // A fresh start for each target.
  useEffect(() => {
    setDeleted(null);
    setDeletedNote(null);
    setList(null);
    setShown(null);
    setPane("version");
    setError(null);
    if (!target) return;
    let live = true;
    const fail = (e: unknown) => live && setError(String(e));
    if (target.kind === "note") reader.list({ path: target.path }).then((l) => live && setList(l), fail);
    else if (vaultPath !== null) reader.deletedList(vaultPath).then((d) => live && setDeleted(d), fail);
    return () => {
      live = false;
    };
  }, [target, vaultPath, reader]);

  useEffect(() => {
    if (!deletedNote) return;
    let live = true;
    setList(null);
    setShown(null);
    reader.list({ noteId: deletedNote.noteId }).then((l) => live && setList(l), (e) => live && setError(String(e)));
    return () => {
      live = false;
    };
  }, [deletedNote, reader]);

  const pick = async (noteId: string, version: HistoryVersion) => {
    try {
      const text = await reader.read(noteId, version.n);
      setShown({ noteId, version, text });
      setError(null);
    } catch (e) {
      setError(String(e));
    }
  };

  // The newest version is shown first.
  useEffect(() => {
    if (list?.noteId && list.versions.length > 0) void pick(list.noteId, list.versions[0]);
  }, [list]);

  // What a version is compared with: the note as it is in the editor, or,
  // for a deleted note, the version before it.
  useEffect(() => {
    setCompared(null);
    if (!shown || !list) return;
    const livePath = target?.kind === "note" ? target.path : null;
    const current = livePath !== null ? currentText(livePath) : null;
    if (current !== null) {
      setCompared({ base: current, label: "Testo attuale", against: "al testo attuale" });
      return;
    }
    const index = list.versions.findIndex((v) => v.n === shown.version.n);
    const older = list.versions[index + 1];
    if (!older) {
      setCompared({ base: "", label: "Nota vuota", against: "a una nota vuota" });
      return;
    }
    let live = true;
    reader.read(shown.noteId, older.n).then((base) => live && setCompared({ base, label: "Versione precedente", against: "alla versione precedente" }), () => {});
    return () => {
      live = false;
    };
  }, [shown, list, target, currentText, reader]);

  const counts = useMemo(
    () => (shown && compared ? changeCounts(presentableDiff(shown.text, compared.base, DIFF_CONFIG)) : null),
    [shown, compared],
  );

  useEscapeKey(target !== null, onClose);

  if (!target) return null;
  const notePath = target.kind === "note" ? target.path : deletedNote?.path ?? null;
  const choosingDeleted = target.kind === "deleted" && deletedNote === null;
  const tab = (which: Pane, label: string) => (
    <button
      type="button"
      aria-pressed={pane === which}
      onClick={() => setPane(which)}
      className={pane === which ? "rounded px-2 py-1 text-xs bg-zinc-700 text-zinc-100" : "rounded px-2 py-1 text-xs text-zinc-400 hover:text-zinc-100"}
    >
      {label}
    </button>
  );

  return (
    <ModalLayer
      kind="dialog"
      label="Cronologia"
      testId="history-dialog"
      className="flex h-[85vh] w-full max-w-6xl flex-col overflow-hidden rounded-lg border border-zinc-800 bg-zinc-900 shadow-2xl shadow-black/50"
      onDismiss={onClose}
    >
      <div className="flex items-center gap-2 border-b border-zinc-800 px-4 py-2.5">
        <History size={15} className="shrink-0 text-emerald-500" />
        <h2 className="text-sm font-semibold text-zinc-100">{target.kind === "deleted" ? "Note eliminate" : "Cronologia"}</h2>
        {notePath !== null && <span className="min-w-0 truncate text-xs text-zinc-400">{vaultRelative(notePath, vaultPath)}</span>}
        {target.kind === "deleted" && deletedNote && (
          <button type="button" onClick={() => setDeletedNote(null)} className="ml-2 rounded px-2 py-0.5 text-xs text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100">
            ← Tutte le note eliminate
          </button>
        )}
        <DialogCloseButton onClose={onClose} className="ml-auto" />
      </div>
      {error && <div className="border-b border-zinc-800 bg-red-950/40 px-4 py-2 text-xs text-red-300">{error}</div>}
      {choosingDeleted ? (
        <ul className="min-h-0 flex-1 overflow-y-auto py-1" data-deleted-notes="true">
          {deleted?.length === 0 && <li className="px-4 py-3 text-sm text-zinc-400">Nessuna nota eliminata con una cronologia in questo vault.</li>}
          {deleted?.map((d) => (
            <li key={d.noteId}>
              <button type="button" data-deleted-note={d.path} onClick={() => setDeletedNote(d)} className="w-full px-4 py-2 text-left hover:bg-zinc-800/60">
                <div className="text-sm text-zinc-200">{vaultRelative(d.path, vaultPath)}</div>
                <div className="text-xs text-zinc-400">
                  eliminata {versionTime(d.deletedAt, now)} · {d.versions === 1 ? "1 versione" : `${d.versions} versioni`}
                </div>
              </button>
            </li>
          ))}
        </ul>
      ) : (
        <div className="flex min-h-0 flex-1">
          <ul className="w-72 shrink-0 overflow-y-auto border-r border-zinc-800 py-1" data-history-list="true">
            {list && list.versions.length === 0 && (
              <li className="px-4 py-3 text-sm text-zinc-400">Nessuna versione ancora: la prima viene salvata con il primo salvataggio.</li>
            )}
            {list?.versions.map((v, i) => (
              <VersionRow
                key={v.n}
                version={v}
                older={list.versions[i + 1]}
                selected={shown?.version.n === v.n}
                now={now}
                onPick={() => list.noteId && void pick(list.noteId, v)}
              />
            ))}
          </ul>
          <div className="flex min-w-0 flex-1 flex-col">
            {shown && (
              <div className="flex items-center gap-3 border-b border-zinc-800 px-3 py-2">
                <div className="flex items-center rounded-md border border-zinc-800 bg-zinc-950 p-0.5">
                  {tab("version", "Versione")}
                  {tab("diff", "Differenze")}
                </div>
                <span className="min-w-0 truncate text-xs text-zinc-400" data-history-summary="true">
                  {counts && compared ? `${changeSummary(counts)} rispetto ${compared.against}` : ""}
                </span>
                <button
                  type="button"
                  onClick={() =>
                    target.kind === "note" ? onRestore(target.path, shown.text) : deletedNote && onRestoreDeleted(deletedNote, shown.text)
                  }
                  className="ml-auto flex items-center gap-1.5 rounded-md bg-emerald-700 px-2.5 py-1 text-xs font-medium text-white hover:bg-emerald-800"
                >
                  <RotateCcw size={13} /> {target.kind === "note" ? "Ripristina" : "Ripristina nota"}
                </button>
              </div>
            )}
            {shown && pane === "diff" && compared && (
              <div className="flex border-b border-zinc-800 text-[11px] uppercase tracking-wide text-zinc-400">
                <div className="w-1/2 px-3 py-1">Versione del {versionTime(shown.version.at, now)}</div>
                <div className="w-1/2 px-3 py-1">{compared.label}</div>
              </div>
            )}
            <div className="min-h-0 flex-1">
              {shown && pane === "version" && <TextView text={shown.text} />}
              {shown && pane === "diff" && compared && <DiffView before={shown.text} after={compared.base} />}
            </div>
          </div>
        </div>
      )}
    </ModalLayer>
  );
}

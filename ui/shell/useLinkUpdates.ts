import { useCallback, useRef, useState, type MutableRefObject } from "react";
import { LinkIndex } from "../common/linkIndex";
import { noteName } from "../common/wikiLinks";
import type { BacklinkIndex } from "./backlinks";
import { alertError } from "../bridge/errorText";
import { rewriteLinks, type LinkMove } from "./linkRewrite";
import { isInside, movedPath } from "../vault/treeRows";
import type { NoteDocument } from "../note/useNoteDocument";
import { loadNoteWithDigest, writeNote } from "../vault/vault";

/** A rename or move whose links could follow it, while the user is asked. */
export interface PendingLinkUpdate {
  /** The renamed or moved note or folder, by its new name. */
  name: string;
  links: number;
  notes: number;
  /** The notes to write anew: where each was, and where it is now. */
  plan: { oldPath: string; newPath: string }[];
  move: LinkMove;
}

export interface LinkUpdatesInput {
  vaultPath: string | null;
  index: LinkIndex;
  links: MutableRefObject<BacklinkIndex>;
  changed: () => void;
  /** Settles once the vault's links are known: a rename right after opening a vault waits for them. */
  ready: () => Promise<void>;
  doc: NoteDocument;
  notify: (message: string) => void;
}

/**
 * Links follow a rename or a move from the tree: right after it, the notes
 * whose links reached what moved are read and rewritten in memory, and the
 * user is asked whether to write them. Yes writes each one the way any save
 * does (only over the text just read); the open note gets the change in the
 * editor instead, as one step Undo takes back. No writes nothing.
 */
export function useLinkUpdates({ vaultPath, index, links, changed, ready, doc, notify }: LinkUpdatesInput) {
  const [pending, setPending] = useState<PendingLinkUpdate | null>(null);
  const { store } = doc;
  const latest = useRef({ vaultPath, index, docPath: doc.docPath });
  latest.current = { vaultPath, index, docPath: doc.docPath };
  const asking = useRef(0);

  // Runs after the move, before the tree is read again: the index is still the old tree's.
  const onPathMoved = useCallback(
    (from: string, to: string) => {
      const { index: before, vaultPath, docPath } = latest.current;
      const moved = (path: string) => (isInside(path, from) ? movedPath(path, from, to) : null);
      const after = new LinkIndex([...before.paths()].map((p) => moved(p) ?? p), vaultPath);
      const movedNotes = new Set([...before.paths()].filter((p) => moved(p) !== null));
      const move: LinkMove = { before, after, moved };
      const mine = ++asking.current;
      void (async () => {
        await ready();
        // A reading of the vault made after the move has the new paths already; they stay.
        links.current.movePaths(moved);
        changed();
        const candidates = links.current.notesLinkingTo(movedNotes, before);
        for (const p of movedNotes) candidates.add(moved(p) ?? p);
        const plan: PendingLinkUpdate["plan"] = [];
        let count = 0;
        for (const newPath of candidates) {
          // The linking notes are known by their paths after the move; their links resolved from where they were.
          const oldPath = [...movedNotes].find((p) => moved(p) === newPath) ?? newPath;
          let text: string;
          if (oldPath === docPath || newPath === docPath) text = store.text();
          else {
            try {
              const loaded = await loadNoteWithDigest(newPath);
              if (!loaded.isPlainText) continue;
              text = loaded.text;
            } catch {
              continue;
            }
          }
          const rewritten = rewriteLinks(text, oldPath, newPath, move);
          if (rewritten.count === 0) continue;
          plan.push({ oldPath, newPath });
          count += rewritten.count;
        }
        if (mine !== asking.current || plan.length === 0) return;
        setPending({ name: noteName(to), links: count, notes: plan.length, plan, move });
      })();
    },
    [links, changed, ready, store],
  );

  const apply = useCallback(async () => {
    const update = pending;
    setPending(null);
    if (!update) return;
    let links_ = 0;
    let notes = 0;
    const failed: string[] = [];
    for (const { oldPath, newPath } of update.plan) {
      try {
        if (newPath === latest.current.docPath) {
          const rewritten = rewriteLinks(store.text(), oldPath, newPath, update.move);
          if (rewritten.count === 0) continue;
          store.patch(rewritten.text);
          links.current.setText(newPath, rewritten.text);
          links_ += rewritten.count;
        } else {
          // Read again: it may have changed since it was asked about.
          const loaded = await loadNoteWithDigest(newPath);
          const rewritten = rewriteLinks(loaded.text, oldPath, newPath, update.move);
          if (rewritten.count === 0) continue;
          await writeNote(newPath, rewritten.text, loaded.sha256);
          links.current.setText(newPath, rewritten.text);
          links_ += rewritten.count;
        }
        notes++;
      } catch (e) {
        console.error("Collegamenti non aggiornati:", newPath, e);
        failed.push(noteName(newPath));
      }
    }
    changed();
    if (failed.length > 0) alertError("Collegamenti non aggiornati in:", failed.join(", "));
    if (notes > 0) notify(`Collegamenti aggiornati: ${links_} in ${notes === 1 ? "1 nota" : `${notes} note`}.`);
  }, [pending, store, links, changed, notify]);

  const decline = useCallback(() => setPending(null), []);
  return { onPathMoved, update: { pending, onConfirm: () => void apply(), onCancel: decline } };
}

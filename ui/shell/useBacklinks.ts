import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { listen, vault } from "../bridge";
import type { LinkScanEvent } from "../bridge/vault";
import type { LinkIndex } from "../common/linkIndex";
import { BacklinkIndex, type Backlink } from "./backlinks";
import type { NoteDocument } from "../note/useNoteDocument";

// The tree settles (a rename reloads it, then a refresh may follow) before the vault is read again.
const SCAN_DELAY_MS = 300;

const NONE: readonly Backlink[] = [];

export type ScanState = "idle" | "scanning" | "done" | "error";

/**
 * The notes that link to each note. The host reads the whole vault off the
 * main thread whenever the tree changes and sends only the lines that may
 * hold links; the open note follows from the editor's text at each save.
 * The last complete reading stays in use while the next one is read.
 */
export function useBacklinks(vaultPath: string | null, index: LinkIndex, doc: NoteDocument, shown: boolean) {
  const current = useRef(new BacklinkIndex());
  const reading = useRef<BacklinkIndex | null>(null);
  const [version, setVersion] = useState(0);
  const [scan, setScan] = useState<ScanState>("idle");
  const bump = useCallback(() => setVersion((v) => v + 1), []);
  const { store, docPath, savedAt } = doc;
  const latest = useRef({ docPath });
  latest.current = { docPath };
  // Settles once the vault has been read whole (or could not be).
  const firstRead = useRef(settleable());

  useEffect(() => {
    if (vaultPath === null) {
      current.current = new BacklinkIndex();
      firstRead.current = settleable();
      firstRead.current.settle();
      setScan("idle");
      bump();
      return;
    }
    let stop: (() => void) | null = null;
    let gone = false;
    const timer = setTimeout(() => {
      const id = crypto.randomUUID();
      const fresh = new BacklinkIndex();
      reading.current = fresh;
      setScan("scanning");
      listen<LinkScanEvent>(`vault_links:${id}`, (event) => {
        const e = event.payload;
        if (gone) return;
        if (e.kind === "notes") for (const note of e.notes) fresh.setLines(note.path, note.lines);
        else {
          stop?.();
          stop = null;
          if (e.kind === "error") {
            console.error("Collegamenti non letti:", e.message);
            setScan("error");
            firstRead.current.settle();
            return;
          }
          // The open note as the editor holds it now.
          const open = latest.current.docPath;
          if (open !== null) fresh.setText(open, store.text());
          current.current = fresh;
          reading.current = null;
          setScan("done");
          firstRead.current.settle();
          bump();
        }
      })
        .then((unlisten) => {
          if (gone) return unlisten();
          stop = unlisten;
          const open = latest.current.docPath;
          return vault.scanLinks({ searchId: id, root: vaultPath, openNotes: open !== null ? [{ path: open, text: store.text() }] : [] });
        })
        .catch((e: unknown) => {
          console.error("Collegamenti non letti:", e);
          if (!gone) setScan("error");
          firstRead.current.settle();
        });
    }, SCAN_DELAY_MS);
    return () => {
      gone = true;
      clearTimeout(timer);
      stop?.();
    };
  }, [vaultPath, index, store, bump]);

  // Another vault: its links are not known until it has been read.
  const readVault = useRef<string | null>(null);
  if (readVault.current !== vaultPath) {
    readVault.current = vaultPath;
    firstRead.current = settleable();
  }
  const ready = useCallback(() => firstRead.current.done, []);

  // A save: the note's links are read again from what was written.
  useEffect(() => {
    if (docPath === null || savedAt === null) return;
    const text = store.text();
    current.current.setText(docPath, text);
    reading.current?.setText(docPath, text);
    bump();
  }, [savedAt, docPath, store, bump]);

  // Listed only while on screen: the reverse map of a large vault costs a pass over every link.
  const backlinks = useMemo(
    () => (!shown || docPath === null ? NONE : current.current.backlinksTo(docPath, index)),
    // `version` stands for the index's contents.
    [version, docPath, index, shown],
  );

  return { links: current, backlinks, scan, changed: bump, ready };
}

function settleable(): { done: Promise<void>; settle: () => void } {
  let settle = () => {};
  const done = new Promise<void>((resolve) => (settle = resolve));
  return { done, settle };
}

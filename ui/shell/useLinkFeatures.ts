import { useCallback, useEffect, useRef, useState } from "react";
import type { PreviewSession } from "../preview/previewSession";
import type { BacklinksPanelProps } from "./BacklinksPanel";
import type { LinkDialogsProps } from "./LinkDialogs";
import type { NoteNavigationProps } from "./NoteNavigation";
import { useBacklinks } from "./useBacklinks";
import { useLinkUpdates } from "./useLinkUpdates";
import type { NoteDocument } from "../note/useNoteDocument";
import { useBackForward } from "./useBackForward";
import { useNoteLinks } from "./useNoteLinks";
import type { VaultFeaturesInput } from "../vault/useVaultFeatures";

/** The vault's view of the app, as the vault's own features get it, with the whole note and the preview. */
export interface LinkFeaturesInput
  extends Pick<VaultFeaturesInput, "vaultPath" | "entries" | "reload" | "activePath" | "setActivePath" | "editorView"> {
  doc: NoteDocument;
  previewElement: HTMLElement | null;
  preview: PreviewSession | null;
  /** The map or the runner: choosing one closes the backlinks, whose place it is. */
  rightPanel: unknown;
  notify: (message: string) => void;
}

/**
 * Links between notes, as App hands them out: the resolver for the preview,
 * completion and Ctrl+click for the editor, the backlinks panel, the
 * questions links ask, links following renames, and back and forward
 * through the notes opened.
 */
export function useLinkFeatures(input: LinkFeaturesInput) {
  const { vaultPath, doc, rightPanel, notify } = input;
  const [backlinksOpen, setBacklinksOpen] = useState(false);
  const links = useNoteLinks(input);
  const backlinks = useBacklinks(vaultPath, links.index, doc, backlinksOpen);
  const updates = useLinkUpdates({ vaultPath, index: links.index, links: backlinks.links, changed: backlinks.changed, ready: backlinks.ready, doc, notify });
  const history = useBackForward(input);

  const shownPanel = useRef(rightPanel);
  useEffect(() => {
    if (shownPanel.current === rightPanel) return;
    shownPanel.current = rightPanel;
    setBacklinksOpen(false);
  }, [rightPanel]);
  const onToggleBacklinks = useCallback(() => setBacklinksOpen((open) => !open), []);
  const onCloseBacklinks = useCallback(() => setBacklinksOpen(false), []);

  const historyMoved = history.onPathMoved;
  const linksMoved = updates.onPathMoved;
  const onPathMoved = useCallback(
    (from: string, to: string) => {
      historyMoved(from, to);
      linksMoved(from, to);
    },
    [historyMoved, linksMoved],
  );

  const navigation: NoteNavigationProps = {
    canBack: history.canBack,
    canForward: history.canForward,
    onBack: history.back,
    onForward: history.forward,
    backlinksOpen,
    onToggleBacklinks,
  };
  const backlinksPanel: BacklinksPanelProps = {
    vaultPath,
    notePath: doc.docPath,
    backlinks: backlinks.backlinks,
    scan: backlinks.scan,
    onOpen: links.openAt,
    onClose: onCloseBacklinks,
  };
  const dialogs: LinkDialogsProps = { createNote: links.createNote, update: updates.update };

  return {
    resolver: links.resolver,
    editorLinks: links.editorLinks,
    openNote: links.openNote,
    onWikiLink: links.onWikiLink,
    exportLinks: links.exportLinks,
    onPathMoved,
    navigation,
    backlinksOpen,
    backlinksPanel,
    dialogs,
  };
}

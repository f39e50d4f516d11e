import { useEffect, useRef } from "react";
import { fs } from "../bridge";
import { folderOf, linkTarget } from "../preview/linkTarget";
import { USER_CONTENT } from "../preview/userContent";

export interface PreviewLinkContext {
  /** The note shown in the preview pane, whose folder relative links start from. */
  notePath: string | null;
  vaultPath: string | null;
  /** Opens another note of the vault, by the same path as a pick in the tree, at the heading a fragment names. */
  onOpenNote: (path: string, fragment: string | null) => void;
  /** A wiki link was clicked: its inside, as `data-wiki` holds it. */
  onWikiLink?: (inner: string) => void;
  /** Says that a linked note does not exist. */
  notify: (message: string) => void;
}

// Rendered Markdown: the note's preview and the runner's answers.
const RENDERED = ".prose-md";
// The note's own preview; links in an answer have no folder to start from.
const NOTE_PREVIEW = '[data-export-target="true"]';

/** The element an in-text link points at: the heading's id, or a note's own id or name under its prefix. */
function anchorElement(scope: Element, id: string): Element | null {
  const escaped = CSS.escape(id);
  const prefixed = CSS.escape(USER_CONTENT + id);
  return scope.querySelector(`#${escaped}, #${prefixed}, [name="${prefixed}"]`);
}

// An anchor's element is kept at the top of its pane while the blocks
// passed on the way are laid out for the first time: until it has stood
// still this long in a complete preview, for at most PIN_MAX_MS, and never
// past the user's own scrolling. Time rather than frames: on a busy machine the preview's
// blocks arrive between many quick frames.
const STILL_MS = 400;
const PIN_MAX_MS = 5000;
const USER_SCROLLS = ["wheel", "pointerdown", "keydown", "touchstart"] as const;

/**
 * Scrolls `element` to the top of its pane, and again while it moves: blocks
 * off screen are laid out only when reached, at their real height instead of
 * their estimate, which shifts everything below them. Returns what stops it.
 */
function scrollUntilSettled(element: Element): () => void {
  element.scrollIntoView({ block: "start" });
  let last = element.getBoundingClientRect().top;
  const started = performance.now();
  let stillSince = started;
  let frame = 0;
  const stop = () => {
    cancelAnimationFrame(frame);
    for (const type of USER_SCROLLS) window.removeEventListener(type, stop, true);
  };
  const check = (now: number) => {
    if (!element.isConnected || now - started > PIN_MAX_MS) return stop();
    // A preview still being completed may yet lay out blocks above it.
    if (now - stillSince > STILL_MS && !element.closest('[aria-busy="true"]')) return stop();
    // Again each frame, not only when it moved: the first scroll may have
    // aimed at a place the blocks passed then pushed further down.
    element.scrollIntoView({ block: "start" });
    const top = element.getBoundingClientRect().top;
    if (Math.abs(top - last) >= 1) {
      last = top;
      stillSince = now;
    }
    frame = requestAnimationFrame(check);
  };
  for (const type of USER_SCROLLS) window.addEventListener(type, stop, { capture: true, passive: true });
  frame = requestAnimationFrame(check);
  return stop;
}

/**
 * Links in rendered Markdown keep the app: an anchor scrolls to its element,
 * a relative link to a note of the vault opens it, web and mail links go to
 * the host (which hands them to the user's programs), and anything else does
 * nothing. One listener on the window; the host refuses any navigation that
 * gets past it.
 */
export function usePreviewLinks({ notePath, vaultPath, onOpenNote, onWikiLink, notify }: PreviewLinkContext): void {
  const latest = useRef({ notePath, vaultPath, onOpenNote, onWikiLink, notify });
  latest.current = { notePath, vaultPath, onOpenNote, onWikiLink, notify };

  useEffect(() => {
    let stopPinning = () => {};
    const onClick = (event: MouseEvent) => {
      if (event.defaultPrevented || !(event.target instanceof Element)) return;
      // A wiki link reaches its note through the vault, whatever address it shows.
      const wiki = event.target.closest("a[data-wiki]");
      if (wiki?.closest(RENDERED)) {
        event.preventDefault();
        if (event.type === "click") latest.current.onWikiLink?.(wiki.getAttribute("data-wiki") ?? "");
        return;
      }
      const link = event.target.closest("a[href]");
      const rendered = link?.closest(RENDERED);
      if (!link || !rendered) return;
      const inNote = link.closest(NOTE_PREVIEW) !== null;
      const { notePath, vaultPath } = latest.current;
      const target = linkTarget(link.getAttribute("href"), inNote && notePath ? folderOf(notePath) : null, vaultPath);
      if (target.kind === "external") return;
      event.preventDefault();
      if (target.kind === "anchor") {
        const element = anchorElement(rendered, target.id);
        if (element) {
          stopPinning();
          stopPinning = scrollUntilSettled(element);
        }
      }
      else if (target.kind === "note" && event.type === "click") void openLinkedNote(target.path, target.fragment);
    };
    const openLinkedNote = async (path: string, fragment: string | null) => {
      const found = await fs.exists(path).catch(() => false);
      if (found) latest.current.onOpenNote(path, fragment);
      else latest.current.notify(`Nota non trovata: ${path.slice(path.lastIndexOf("/") + 1)}`);
    };
    window.addEventListener("click", onClick);
    window.addEventListener("auxclick", onClick);
    return () => {
      stopPinning();
      window.removeEventListener("click", onClick);
      window.removeEventListener("auxclick", onClick);
    };
  }, []);
}

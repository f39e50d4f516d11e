import { memo, useCallback, useEffect, useLayoutEffect, useRef, useSyncExternalStore, type RefObject } from "react";
import { scrollQuietly } from "../common/scrollLines";
import { markStartup } from "../common/startupMarks";
import { drawAllRequested, subscribeDrawAll } from "./diagramsForPrint";
import { FrontMatterCard } from "./FrontMatterCard";
import { PreviewUnitView, TruncationNotice } from "./previewComponents";
import { BodyReaderContext, HeadingElementsContext } from "./previewContext";
import type { PreviewSession } from "./previewSession";
import "katex/dist/katex.min.css";
import "highlight.js/styles/github-dark.css";
import "./prose-md.css";

export interface LivePreviewProps {
  session: PreviewSession;
  /** The pane that scrolls the preview: blocks near its visible part are shown. */
  scrollContainer: HTMLElement | null;
}

/**
 * The open note's preview, as its worker renders it. The list of blocks
 * renders again only when blocks come, go or move; an edited block renders
 * alone. Blocks not shown yet stand in as empty boxes of about their size.
 */
export function LivePreview({ session, scrollContainer }: LivePreviewProps) {
  const frame = useSyncExternalStore(session.subscribeFrame, session.getFrame, session.getFrame);
  const content = useRef<HTMLDivElement>(null);
  useReaderSurroundings(session, scrollContainer, content);
  const shownOnce = useRef(false);
  useLayoutEffect(() => {
    if (shownOnce.current || frame.keys.length === 0) return;
    shownOnce.current = true;
    markStartup("preview-shown");
  }, [frame.keys]);
  // Printing asks for every diagram drawn, and so for every block shown.
  useEffect(() => {
    const follow = () => session.showEverything(drawAllRequested());
    follow();
    return subscribeDrawAll(follow);
  }, [session]);
  return (
    // Busy while a long note is still being completed.
    <div ref={content} className="prose-md p-8" aria-busy={frame.complete ? undefined : true}>
      {frame.frontMatter !== null && <FrontMatterCard data={frame.frontMatter} />}
      {frame.unreadAboveLines > 0 && <div data-preview-unread-above className="preview-stand-in" style={{ height: `${1.7 * frame.unreadAboveLines}em` }} />}
      <HeadingElementsContext.Provider value={session.headings}>
        <BodyReaderContext.Provider value={session.readBody}>
          <UnitList session={session} keys={frame.keys} />
        </BodyReaderContext.Provider>
      </HeadingElementsContext.Provider>
      {frame.unreadLines > 0 && <div data-preview-unread className="preview-stand-in" style={{ height: `${1.7 * frame.unreadLines}em` }} />}
      {frame.truncated && <TruncationNotice why={frame.truncated} />}
    </div>
  );
}

// Apart from the frame's other facts: the busy flag flips on most edits of a
// long note, and the thousands of units need not be compared each time.
const UnitList = memo(function UnitList({ session, keys }: { session: PreviewSession; keys: readonly string[] }) {
  return keys.map((key) => <LiveUnit key={key} session={session} unitKey={key} />);
});

const LiveUnit = memo(function LiveUnit({ session, unitKey }: { session: PreviewSession; unitKey: string }) {
  const subscribe = useCallback((listener: () => void) => session.subscribeUnit(unitKey, listener), [session, unitKey]);
  const read = () => session.unit(unitKey);
  const view = useSyncExternalStore(subscribe, read, read);
  if (!view.shown) return <div data-preview-unit={unitKey} className="preview-stand-in" style={{ height: `${1.7 * view.lines}em` }} />;
  return <PreviewUnitView content={view.content} slots={view.slots} leadingNewline={view.newline} />;
});

/**
 * Tells the session which stand-ins, and how much of the part of the note
 * not read yet, are within a pane's height of what the pane shows, whenever
 * it scrolls or the blocks change, and keeps what the
 * reader looks at in place while blocks above it take their real size.
 */
function useReaderSurroundings(
  session: PreviewSession,
  container: HTMLElement | null,
  content: RefObject<HTMLDivElement>,
) {
  useEffect(() => {
    if (!container) return;
    let frame = 0;
    const check = () => {
      frame = 0;
      const element = content.current;
      if (!element) return;
      session.want(standInsNear(element, container));
      const unread = element.querySelector(":scope > [data-preview-unread]");
      if (unread) {
        // How far into the unread part a pane's height below what the pane shows reaches.
        const pane = container.getBoundingClientRect();
        const box = unread.getBoundingClientRect();
        const reach = pane.bottom + pane.height - box.top;
        if (reach > 0) session.wantUnread(reach / Math.max(1, box.height));
      }
    };
    const later = () => {
      frame ||= requestAnimationFrame(check);
    };
    container.addEventListener("scroll", later, { passive: true });
    const stopFrame = session.subscribeFrame(later);
    later();
    session.setCommitHooks({
      before(keys) {
        const element = content.current;
        const anchor = element ? steadyElementAtTop(element, container, keys) : null;
        if (!anchor) return () => later();
        const top = anchor.getBoundingClientRect().top;
        return () => {
          if (anchor.isConnected) {
            const moved = anchor.getBoundingClientRect().top - top;
            // Not the reader's scroll: whatever follows this pane stays put.
            if (Math.abs(moved) >= 1) scrollQuietly(container, container.scrollTop + moved);
          }
          later();
        };
      },
    });
    return () => {
      container.removeEventListener("scroll", later);
      stopFrame();
      session.setCommitHooks(null);
      cancelAnimationFrame(frame);
    };
  }, [session, container, content]);
}

/** Index of the first child of `element` whose bottom is at or below `y` (children lie in document order). */
function firstChildReaching(element: HTMLElement, y: number): number {
  const children = element.children;
  let low = 0;
  let high = children.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (children[middle].getBoundingClientRect().bottom < y) low = middle + 1;
    else high = middle;
  }
  return low;
}

/** Keys of the stand-ins from a pane's height above what the pane shows to a pane's height below. */
function standInsNear(element: HTMLElement, container: HTMLElement): string[] {
  const pane = container.getBoundingClientRect();
  const top = pane.top - pane.height;
  const bottom = pane.bottom + pane.height;
  const keys: string[] = [];
  const children = element.children;
  for (let i = firstChildReaching(element, top); i < children.length; i++) {
    const child = children[i] as HTMLElement;
    if (child.getBoundingClientRect().top > bottom) break;
    const key = child.dataset.previewUnit;
    if (key !== undefined) keys.push(key);
  }
  return keys;
}

/** The first element at the pane's top edge or below it that the coming commit leaves as it is. */
function steadyElementAtTop(element: HTMLElement, container: HTMLElement, changing: ReadonlySet<string>): Element | null {
  const children = element.children;
  const top = container.getBoundingClientRect().top;
  for (let i = firstChildReaching(element, top); i < children.length; i++) {
    const key = (children[i] as HTMLElement).dataset.previewUnit;
    if (key === undefined || !changing.has(key)) return children[i];
  }
  return null;
}

import { ListTree } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type MouseEvent } from "react";
import { SidePanelFrame } from "../common/SidePanelFrame";
import { useListWindow } from "../common/useListWindow";
import { entryIndent, HeadingBand } from "./documentMap";
import type { HeadingElements } from "./headingElements";
import type { OutlineHeading } from "./outline";

export interface DocumentMapProps {
  /** The headings of the document the preview shows. */
  outline: readonly OutlineHeading[];
  /** The preview pane's scrolling element, or null while there is none. */
  scrollContainer: HTMLElement | null;
  /** The preview's heading elements by id, as it renders them. */
  headings: HeadingElements | null;
  /**
   * Asks the preview to show the heading `id`, when a long note's preview
   * has not shown it yet: at once, or, when that part of the note is still
   * to be read, as soon as it is (the map then goes to it).
   */
  reveal?: (id: string) => void;
  /** Told of every entry clicked, so that other views of the note can go there too. */
  onGoTo?: (id: string) => void;
}

// The band: from 10 % to 30 % of the pane's height below its top edge.
const BAND_MARGIN = "-10% 0px -70% 0px";
// A scroll started by a click is over once the pane has not moved for this long.
const SCROLL_SETTLED_MS = 150;
// Headings keep this much room above them when scrolled to.
const HEADING_MARGIN_PX = 16;
// One entry is one line of small text with its padding; past this many,
// only the entries in view are drawn (a long note has thousands).
const ENTRY_HEIGHT_PX = 24;
const DRAW_ALL_ENTRIES = 150;
// The list's padding above its first entry.
const LIST_PADDING_PX = 4;

interface Pin {
  id: string;
  timer: ReturnType<typeof setTimeout> | null;
}

export function DocumentMap({ outline, scrollContainer, headings, reveal, onGoTo }: DocumentMapProps) {
  const [activeId, setActiveId] = useState<string | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const rows = useListWindow(listRef, outline.length, ENTRY_HEIGHT_PX, { drawAll: DRAW_ALL_ENTRIES, offset: LIST_PADDING_PX, overscan: 5 });
  // The entry clicked last, while the pane scrolls to it: the headings the
  // scroll passes on its way do not take its place.
  const clicked = useRef<Pin | null>(null);
  const latest = useRef({ headings, scrollContainer });
  latest.current = { headings, scrollContainer };
  // Blocks shown on the way may have moved the heading since the scroll
  // began: it is put back at the top once the scroll is over.
  const release = useCallback((pin: Pin) => {
    if (clicked.current !== pin) return;
    clicked.current = null;
    const { headings: elements, scrollContainer: pane } = latest.current;
    const element = elements?.get(pin.id);
    if (!element || !pane) return;
    const off = element.getBoundingClientRect().top - pane.getBoundingClientRect().top - HEADING_MARGIN_PX;
    const room = pane.scrollHeight - pane.clientHeight - pane.scrollTop;
    if (Math.abs(off) > 4 && (off < 0 || room > 4)) element.scrollIntoView({ block: "start" });
  }, []);

  useEffect(() => {
    if (!scrollContainer || !headings || outline.length === 0) return;
    let observer: IntersectionObserver | null = null;
    let observed: Element[] = [];

    const track = (fresh: boolean) => {
      const ids: string[] = [];
      const elements: Element[] = [];
      const taken = new Set<Element>();
      for (const heading of outline) {
        const element = headings.get(heading.id);
        if (!element || taken.has(element) || !scrollContainer.contains(element)) continue;
        taken.add(element);
        ids.push(heading.id);
        elements.push(element);
      }
      if (!fresh && elements.length === observed.length && elements.every((element, i) => element === observed[i])) return;
      const wasIdle = observed.length === 0;
      observer?.disconnect();
      observer = null;
      observed = elements;
      if (elements.length === 0) return;
      const band = new HeadingBand(new Map(ids.map((id, position) => [id, position])));
      if ((fresh || wasIdle) && !clicked.current) setActiveId(ids[0]);
      observer = new IntersectionObserver(
        (entries) => {
          const active = band.report(entries.map((entry) => ({ id: entry.target.id, inBand: entry.isIntersecting })));
          if (active !== null && !clicked.current) setActiveId(active);
        },
        { root: scrollContainer, rootMargin: BAND_MARGIN, threshold: 0 },
      );
      for (const element of elements) observer.observe(element);
    };

    track(true);
    // Headings the preview renders or replaces later than this effect runs.
    const stop = headings.subscribe(() => track(false));
    return () => {
      observer?.disconnect();
      stop();
    };
  }, [outline, scrollContainer, headings]);

  useEffect(() => {
    if (!scrollContainer) return;
    const onScroll = () => {
      const pin = clicked.current;
      if (!pin) return;
      if (pin.timer !== null) clearTimeout(pin.timer);
      pin.timer = setTimeout(() => release(pin), SCROLL_SETTLED_MS);
    };
    scrollContainer.addEventListener("scroll", onScroll, { passive: true });
    return () => scrollContainer.removeEventListener("scroll", onScroll);
  }, [scrollContainer]);

  useEffect(() => () => {
    if (clicked.current?.timer) clearTimeout(clicked.current.timer);
  }, []);

  // A heading clicked before the preview had it is gone to once it has.
  const awaited = useRef<string | null>(null);
  useEffect(() => {
    if (!headings) return;
    return headings.subscribe(() => {
      const id = awaited.current;
      const element = id === null ? undefined : headings.get(id);
      if (id === null || !element) return;
      awaited.current = null;
      scrollTo(id, element);
    });
  });

  const goTo = (event: MouseEvent<HTMLAnchorElement>, id: string) => {
    event.preventDefault();
    onGoTo?.(id);
    let element = headings?.get(id);
    awaited.current = null;
    if (!element && reveal) {
      reveal(id);
      element = headings?.get(id);
    }
    if (!element) {
      if (!reveal) return;
      // Marked at once: reading a long note as far as the heading may take a moment.
      awaited.current = id;
      setActiveId(id);
      return;
    }
    scrollTo(id, element);
  };

  const scrollTo = (id: string, element: Element) => {
    if (clicked.current?.timer) clearTimeout(clicked.current.timer);
    const pin: Pin = { id, timer: null };
    // Released when the scroll settles, or at once if there is nothing to scroll.
    pin.timer = setTimeout(() => release(pin), SCROLL_SETTLED_MS);
    clicked.current = pin;
    element.scrollIntoView({ behavior: "smooth", block: "start" });
    setActiveId(id);
  };

  return (
    <SidePanelFrame
      title="Mappa documento"
      icon={ListTree}
      className="w-60 flex-shrink-0 border-l border-zinc-800 bg-zinc-900/30 flex flex-col h-full"
    >
      <div ref={listRef} onScroll={rows.onScroll} className="flex-1 overflow-y-auto py-1">
        {outline.length === 0 ? (
          <p className="px-3 py-4 text-xs text-zinc-400 italic">Nessun heading nel documento.</p>
        ) : (
          <ul className="text-sm" style={rows.windowed ? { paddingTop: rows.padTop, paddingBottom: rows.padBottom } : undefined}>
            {outline.slice(rows.start, rows.end).map((heading, i) => (
              <li key={rows.start + i} style={rows.windowed ? { height: ENTRY_HEIGHT_PX } : undefined}>
                <a
                  href={`#${heading.id}`}
                  title={heading.text}
                  aria-current={heading.id === activeId ? "location" : undefined}
                  style={{ paddingLeft: entryIndent(heading.level) }}
                  className={
                    heading.id === activeId
                      ? "block py-1 pr-3 text-xs truncate bg-emerald-500/10 text-emerald-300 border-r-2 border-emerald-500"
                      : "block py-1 pr-3 text-xs truncate transition-colors text-zinc-400 hover:bg-zinc-800/60 hover:text-zinc-200"
                  }
                  onClick={(event) => goTo(event, heading.id)}
                >
                  {heading.text}
                </a>
              </li>
            ))}
          </ul>
        )}
      </div>
    </SidePanelFrame>
  );
}

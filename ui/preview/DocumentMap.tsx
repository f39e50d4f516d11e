import { ListTree } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent } from "react";
import { elementsById, entryIndent, HeadingBand, sameOutline } from "./documentMap";
import { extractOutlineCached, type OutlineHeading } from "./outline";

export interface DocumentMapProps {
  /** The full document text, front matter included. */
  markdown: string;
  /** The preview pane's scrolling element, or null while there is none. */
  scrollContainer: HTMLElement | null;
}

// The band: from 10 % to 30 % of the pane's height below its top edge.
const BAND_MARGIN = "-10% 0px -70% 0px";

function useStableOutline(markdown: string): OutlineHeading[] {
  const next = extractOutlineCached(markdown);
  const kept = useRef(next);
  if (kept.current !== next && !sameOutline(kept.current, next)) kept.current = next;
  return kept.current;
}

export function DocumentMap({ markdown, scrollContainer }: DocumentMapProps) {
  const outline = useStableOutline(markdown);
  const [activeId, setActiveId] = useState<string | null>(null);

  useEffect(() => {
    if (!scrollContainer || outline.length === 0) return;
    let observer: IntersectionObserver | null = null;
    let observed: Element[] = [];

    const track = (fresh: boolean) => {
      const byId = elementsById(scrollContainer);
      const ids: string[] = [];
      const elements: Element[] = [];
      const taken = new Set<Element>();
      for (const heading of outline) {
        const element = byId.get(heading.id);
        if (!element || taken.has(element)) continue;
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
      if (fresh || wasIdle) setActiveId(ids[0]);
      observer = new IntersectionObserver(
        (entries) => {
          const active = band.report(entries.map((entry) => ({ id: entry.target.id, inBand: entry.isIntersecting })));
          if (active !== null) setActiveId(active);
        },
        { root: scrollContainer, rootMargin: BAND_MARGIN, threshold: 0 },
      );
      for (const element of elements) observer.observe(element);
    };

    track(true);
    // The preview renders after the text settles and may replace heading
    // elements later than this effect runs: follow its changes, once a frame.
    let frame = 0;
    const changes = new MutationObserver(() => {
      if (frame === 0) {
        frame = requestAnimationFrame(() => {
          frame = 0;
          track(false);
        });
      }
    });
    changes.observe(scrollContainer, { childList: true, subtree: true, attributes: true, attributeFilter: ["id"] });
    return () => {
      observer?.disconnect();
      changes.disconnect();
      cancelAnimationFrame(frame);
    };
  }, [outline, scrollContainer]);

  const goTo = (event: MouseEvent<HTMLAnchorElement>, id: string) => {
    event.preventDefault();
    const element = scrollContainer ? elementsById(scrollContainer).get(id) : undefined;
    if (!element) return;
    element.scrollIntoView({ behavior: "smooth", block: "start" });
    setActiveId(id);
  };

  return (
    <aside
      data-export-hide="true"
      className="w-60 flex-shrink-0 border-l border-zinc-800 bg-zinc-900/30 flex flex-col h-full"
    >
      <div className="px-3 py-2 border-b border-zinc-800 flex items-center gap-1.5">
        <ListTree size={13} className="text-emerald-500 flex-shrink-0" />
        <span className="text-[10px] uppercase tracking-wide text-zinc-400 font-semibold">Mappa documento</span>
      </div>
      <div className="flex-1 overflow-y-auto py-1">
        {outline.length === 0 ? (
          <p className="px-3 py-4 text-xs text-zinc-500 italic">Nessun heading nel documento.</p>
        ) : (
          <ul className="text-sm">
            {outline.map((heading, index) => (
              <li key={index}>
                <a
                  href={`#${heading.id}`}
                  title={heading.text}
                  style={{ paddingLeft: entryIndent(heading.level) }}
                  className={
                    heading.id === activeId
                      ? "block py-1 pr-3 text-xs truncate transition-colors bg-emerald-500/10 text-emerald-300 border-r-2 border-emerald-500"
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
    </aside>
  );
}

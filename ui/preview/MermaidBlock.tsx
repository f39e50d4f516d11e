// A "mermaid" fence shown as its diagram. This module and the diagram library
// behind it load the first time the preview meets a diagram. A block draws
// once it comes near the screen, so a note full of diagrams costs only the
// ones in view; its drawing is kept by source text, so a block mounted again
// with the same source shows it at once.

import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type RefObject } from "react";
import { CopyCodeButton } from "./CopyCodeButton";
import type { DiagramResult } from "./diagramQueue";
import { diagrams } from "./diagramRenderer";
import { drawAllRequested, markUndrawn, subscribeDrawAll } from "./diagramsForPrint";
import "./mermaidBlock.css";

export interface MermaidBlockProps {
  /** The diagram source: the fence's content without its final line feed. */
  code: string;
}

// Drawn a little before it scrolls into view, so that it is there when it arrives.
const AHEAD = "200px 0px";

export function MermaidBlock({ code }: MermaidBlockProps) {
  const box = useRef<HTMLDivElement>(null);
  const onScreen = useOnScreen(box);
  const everything = useSyncExternalStore(subscribeDrawAll, drawAllRequested, drawAllRequested);
  const [drawn, setDrawn] = useState<{ code: string; result: DiagramResult } | null>(null);

  const result = drawn !== null && drawn.code === code ? drawn.result : diagrams.peek(code);
  const loading = result === undefined;
  const wanted = loading && (onScreen || everything);

  useEffect(() => {
    if (!wanted) return;
    // Cleared when the block goes or its source changes: a late result is dropped.
    let live = true;
    const request = diagrams.request(code);
    void request.result.then((r) => {
      if (live) setDrawn({ code, result: r });
    });
    return () => {
      live = false;
      request.cancel();
    };
  }, [code, wanted]);

  useLayoutEffect(() => (loading ? markUndrawn() : undefined), [loading]);

  return (
    <div ref={box} className="mermaid-block group relative my-4 rounded-lg border border-zinc-800 bg-zinc-950">
      <CopyCodeButton placement="diagram" title="Copia codice mermaid" text={() => code} />
      <span className="mermaid-lang-label absolute top-2 left-3 z-10 text-[10px] uppercase tracking-wide text-zinc-400 font-mono pointer-events-none">
        mermaid
      </span>
      <div className="flex items-center justify-center min-h-[80px] px-6 py-8 overflow-x-auto">
        {result === undefined ? (
          <span className="text-xs text-zinc-400 font-mono">Rendering…</span>
        ) : "svg" in result ? (
          <div className="mermaid-svg w-full flex justify-center" dangerouslySetInnerHTML={{ __html: result.svg }} />
        ) : (
          <div className="w-full">
            <p className="text-xs text-red-400 mb-2 font-mono">Diagramma non valido: {result.error}</p>
            <pre className="text-xs text-zinc-400 bg-zinc-900 p-3 rounded overflow-x-auto font-mono whitespace-pre">{code}</pre>
          </div>
        )}
      </div>
    </div>
  );
}

/** Whether the element is within (or near) the visible part of its scrolling pane. */
function useOnScreen(element: RefObject<Element | null>): boolean {
  const [onScreen, setOnScreen] = useState(false);
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    if (typeof IntersectionObserver === "undefined") {
      setOnScreen(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => setOnScreen(entries[entries.length - 1].isIntersecting), {
      root: scrollingAncestor(target),
      rootMargin: AHEAD,
    });
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return onScreen;
}

function scrollingAncestor(element: Element): Element | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return null;
}

export default MermaidBlock;

import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { BlockContents } from "./blockContents";
import { FrontMatterCard } from "./FrontMatterCard";
import { PreviewUnitView, TruncationNotice } from "./previewComponents";
import { BodyReaderContext } from "./previewContext";
import { PreviewEngine, type PreviewDocument } from "./previewEngine";
import { previewPart } from "./previewLimit";
import "katex/dist/katex.min.css";
import "highlight.js/styles/github-dark.css";
import "./prose-md.css";

export interface MarkdownPreviewProps {
  /** The full document text, front matter included. */
  source: string;
}

// Long texts are rendered a slice of time at a time, so that a long answer
// streaming in never freezes the window.
const SLICED_NOTE = 50_000;
const SLICE_MS = 50;
const SLICE_MAX_MS = 200;

/**
 * A text rendered on the page's own thread, such as a runner answer as it
 * streams in; the open note's preview works in a worker instead (see
 * `LivePreview`).
 */
export const MarkdownPreview = memo(function MarkdownPreview({ source }: MarkdownPreviewProps) {
  // One engine per preview: its caches follow this preview's text only.
  const [engine] = useState(() => new PreviewEngine());
  const part = useMemo(() => previewPart(source), [source]);
  const shown = part.text;
  const [round, setRound] = useState(0);
  const rounds = useRef(0);
  const document = useMemo(() => {
    const result = engine.update(shown, shown.length > SLICED_NOTE ? sliceBudget(rounds.current) : Infinity);
    rounds.current = result.complete ? 0 : rounds.current + 1;
    return result;
    // `round` asks the engine to carry on with an incomplete update.
  }, [engine, shown, round]);
  useEffect(() => {
    if (document.complete) return;
    // An ordinary update, not a transition: a transition would be thrown away
    // and started again on every key typed meanwhile, and never finish.
    const timer = setTimeout(() => setRound((n) => n + 1), 0);
    return () => clearTimeout(timer);
  }, [document]);

  const body = useRef(document.body);
  useEffect(() => {
    body.current = document.body;
  }, [document.body]);
  const readBody = useCallback(() => body.current, []);

  return <PreviewContent document={document} readBody={readBody} truncated={part.truncated} />;
});

/**
 * Time for one round of an incomplete update. Every round also pays for a
 * pass over the whole note and a commit, so on very long notes the rounds
 * grow, which keeps the time until complete near that of one long render.
 */
export function sliceBudget(round: number): number {
  return Math.min(SLICE_MAX_MS, SLICE_MS * 2 ** Math.floor(round / 8));
}

/**
 * The whole note rendered in one go, for static markup (the exported page,
 * printing): `MarkdownPreview` would give only the first slice of a long
 * note there, since its later rounds run from effects.
 */
export function StaticMarkdownPreview({ source }: MarkdownPreviewProps) {
  const document = new PreviewEngine().update(source);
  return <PreviewContent document={document} readBody={() => document.body} />;
}

export interface PreviewContentProps {
  document: PreviewDocument;
  readBody: () => string;
  /** The note goes on past what is shown. */
  truncated?: boolean;
}

/** The preview's content element for an engine update. */
export function PreviewContent({ document, readBody, truncated = false }: PreviewContentProps) {
  const [contents] = useState(() => new BlockContents());
  const units = document.units.map((unit) => ({ ...unit, content: contents.of(unit.block) }));
  contents.keepOnly(new Set(document.units.map((unit) => unit.block.id)));
  return (
    // Busy while a long note is still being completed in later rounds.
    <div className="prose-md p-8" aria-busy={document.complete ? undefined : true}>
      {document.frontMatter.data !== null && <FrontMatterCard data={document.frontMatter.data} />}
      <BodyReaderContext.Provider value={readBody}>
        {units.map((unit) => (
          <PreviewUnitView key={unit.key} content={unit.content} slots={unit.slots} leadingNewline={unit.leadingNewline} />
        ))}
      </BodyReaderContext.Provider>
      {document.truncated ? <TruncationNotice why="block" /> : truncated && <TruncationNotice why="length" />}
    </div>
  );
}

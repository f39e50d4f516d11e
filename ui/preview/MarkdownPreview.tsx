import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { FrontMatterCard } from "./FrontMatterCard";
import { blockComponents, blockHeadingLevels, BodyReaderContext, PreviewUnitView } from "./previewComponents";
import { PreviewEngine, type PreviewDocument } from "./previewEngine";
import { childrenText } from "./renderedText";
import "katex/dist/katex.min.css";
import "highlight.js/styles/github-dark.css";
import "./prose-md.css";

export interface MarkdownPreviewProps {
  /** The full document text, front matter included. */
  source: string;
}

export function MarkdownPreview({ source }: MarkdownPreviewProps) {
  // One engine per preview: its caches follow this preview's text only.
  const [engine] = useState(() => new PreviewEngine(blockComponents, blockHeadingLevels, childrenText));
  const document = useMemo(() => engine.update(source), [engine, source]);

  const body = useRef(document.body);
  useEffect(() => {
    body.current = document.body;
  }, [document.body]);
  const readBody = useCallback(() => body.current, []);

  return <PreviewContent document={document} readBody={readBody} />;
}

export interface PreviewContentProps {
  document: PreviewDocument;
  readBody: () => string;
}

/** The preview's content element for an engine update. */
export function PreviewContent({ document, readBody }: PreviewContentProps) {
  return (
    <div className="prose-md p-8">
      {document.frontMatter.data !== null && <FrontMatterCard data={document.frontMatter.data} />}
      <BodyReaderContext.Provider value={readBody}>
        {document.units.map((unit) => (
          <PreviewUnitView key={unit.key} content={unit.content} slots={unit.slots} leadingNewline={unit.leadingNewline} />
        ))}
      </BodyReaderContext.Provider>
    </div>
  );
}

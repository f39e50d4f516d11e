import { memo, useCallback, useSyncExternalStore } from "react";
import { FrontMatterCard } from "./FrontMatterCard";
import { PreviewUnitView, TruncationNotice } from "./previewComponents";
import { BodyReaderContext, HeadingElementsContext } from "./previewContext";
import type { PreviewSession } from "./previewSession";
import "katex/dist/katex.min.css";
import "highlight.js/styles/github-dark.css";
import "./prose-md.css";

export interface LivePreviewProps {
  session: PreviewSession;
}

/**
 * The open note's preview, as its worker renders it. The list of blocks
 * renders again only when blocks come, go or move; an edited block renders
 * alone.
 */
export function LivePreview({ session }: LivePreviewProps) {
  const frame = useSyncExternalStore(session.subscribeFrame, session.getFrame, session.getFrame);
  return (
    // Busy while a long note is still being completed.
    <div className="prose-md p-8" aria-busy={frame.complete ? undefined : true}>
      {frame.frontMatter !== null && <FrontMatterCard data={frame.frontMatter} />}
      <HeadingElementsContext.Provider value={session.headings}>
        <BodyReaderContext.Provider value={session.readBody}>
          {frame.keys.map((key) => (
            <LiveUnit key={key} session={session} unitKey={key} />
          ))}
        </BodyReaderContext.Provider>
      </HeadingElementsContext.Provider>
      {frame.truncated && <TruncationNotice why={frame.truncated} />}
    </div>
  );
}

const LiveUnit = memo(function LiveUnit({ session, unitKey }: { session: PreviewSession; unitKey: string }) {
  const subscribe = useCallback((listener: () => void) => session.subscribeUnit(unitKey, listener), [session, unitKey]);
  const read = () => session.unit(unitKey);
  const view = useSyncExternalStore(subscribe, read, read);
  return <PreviewUnitView content={view.content} slots={view.slots} leadingNewline={view.newline} />;
});

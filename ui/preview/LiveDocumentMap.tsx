import { useCallback, useSyncExternalStore } from "react";
import { DocumentMap } from "./DocumentMap";
import type { OutlineHeading } from "./outline";
import type { PreviewSession } from "./previewSession";

export interface LiveDocumentMapProps {
  session: PreviewSession | null;
  scrollContainer: HTMLElement | null;
}

const EMPTY: OutlineHeading[] = [];
const NO_OUTLINE = { subscribe: () => () => {}, get: () => EMPTY };

/** The document map of the live preview: its outline comes from the preview's model. */
export function LiveDocumentMap({ session, scrollContainer }: LiveDocumentMapProps) {
  const outline = useSyncExternalStore(session?.subscribeOutline ?? NO_OUTLINE.subscribe, session?.getOutline ?? NO_OUTLINE.get);
  const reveal = useCallback((id: string) => session?.reveal(id), [session]);
  const onGoTo = useCallback((id: string) => session?.chooseHeading(id), [session]);
  return (
    <DocumentMap outline={outline} scrollContainer={scrollContainer} headings={session?.headings ?? null} reveal={reveal} onGoTo={onGoTo} />
  );
}

import { memo, useContext, type ReactNode } from "react";
import type { Components } from "react-markdown";
import { PreBlock } from "./PreBlock";
import { PreviewLink } from "./PreviewLink";
import { TaskCheckbox } from "./TaskCheckbox";
import { BodyReaderContext, HeadingSlotsContext, type HeadingSlots } from "./previewContext";
import { truncationNotice, type Truncation } from "./previewLimit";
import { PreviewHeading, type HeadingLevel } from "./PreviewHeading";

interface RenderedHeadingProps {
  children?: ReactNode;
  /** The heading's place among its block's headings, put on it when the block was rendered. */
  "data-heading-index"?: number | string;
}

function blockHeading(level: HeadingLevel) {
  // Attributes the rendered tree gives a heading (an id or class from raw
  // HTML, the footnote label's "sr-only") are dropped on purpose: the
  // outline's id is the only one.
  function BlockHeading({ children, "data-heading-index": index }: RenderedHeadingProps) {
    const slots = useContext(HeadingSlotsContext);
    const slot = index === undefined ? undefined : slots[Number(index)];
    const readBody = useContext(BodyReaderContext);
    return (
      <PreviewHeading level={level} id={slot?.id} occurrence={slot?.occurrence ?? 0} readBody={readBody}>
        {children}
      </PreviewHeading>
    );
  }
  BlockHeading.displayName = `BlockHeading${level}`;
  return BlockHeading;
}

const headings = ([1, 2, 3, 4, 5, 6] as const).map(blockHeading);

export const blockComponents: Components = {
  pre: PreBlock,
  a: PreviewLink,
  input: TaskCheckbox,
  h1: headings[0],
  h2: headings[1],
  h3: headings[2],
  h4: headings[3],
  h5: headings[4],
  h6: headings[5],
};

export interface PreviewUnitViewProps {
  content: ReactNode;
  slots: HeadingSlots;
  leadingNewline: boolean;
}

/** One rendered block; re-renders only when its output or its heading ids change. */
export const PreviewUnitView = memo(function PreviewUnitView({ content, slots, leadingNewline }: PreviewUnitViewProps) {
  return (
    <HeadingSlotsContext.Provider value={slots}>
      {leadingNewline ? "\n" : null}
      {content}
    </HeadingSlotsContext.Provider>
  );
});

/** Where the preview stops before the end of the note, and why. */
export function TruncationNotice({ why }: { why: Exclude<Truncation, null> }) {
  return (
    <p data-export-hide="true" className="mt-8 border-t border-zinc-800 pt-4 text-sm italic text-zinc-400">
      {truncationNotice(why)}
    </p>
  );
}

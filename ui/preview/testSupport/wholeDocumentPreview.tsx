// The preview as one react-markdown render of the whole body, with headings
// counted by a tracker made afresh for every rendering pass. The block-wise
// preview must give exactly this markup.

import { useState, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import { FrontMatterCard } from "../FrontMatterCard";
import { parseFrontMatter } from "../frontMatter";
import { extractOutline, findHeadingId, type OutlineHeading } from "../outline";
import { rehypePlugins, remarkPlugins } from "../pipeline";
import { PreBlock } from "../PreBlock";
import { PreviewLink } from "../PreviewLink";
import { TaskCheckbox } from "../TaskCheckbox";
import { PreviewHeading, type HeadingLevel } from "../PreviewHeading";
import { childrenText } from "../renderedText";

interface TrackedHeadingProps {
  level: HeadingLevel;
  children?: ReactNode;
  source: string;
  occurrenceTracker: Map<string, number>;
  headings: OutlineHeading[];
}

function TrackedHeading({ level, children, source, occurrenceTracker, headings }: TrackedHeadingProps) {
  const text = childrenText(children);
  const [index] = useState(() => {
    const key = `${level}::${text.trim().toLowerCase()}`;
    const count = occurrenceTracker.get(key) ?? 0;
    occurrenceTracker.set(key, count + 1);
    return count;
  });
  return (
    <PreviewHeading level={level} id={findHeadingId(headings, level, text, index)} occurrence={index} readBody={() => source}>
      {children}
    </PreviewHeading>
  );
}

export function WholeDocumentPreview({ source }: { source: string }) {
  const { data, body } = parseFrontMatter(source);
  const headings = extractOutline(source);
  const occurrenceTracker = new Map<string, number>();
  const components = ((): Components => {
    const heading = (level: HeadingLevel) =>
      function Heading({ children }: { children?: ReactNode }) {
        return (
          <TrackedHeading level={level} source={body} occurrenceTracker={occurrenceTracker} headings={headings}>
            {children}
          </TrackedHeading>
        );
      };
    return {
      pre: PreBlock,
      a: PreviewLink,
      input: TaskCheckbox,
      h1: heading(1),
      h2: heading(2),
      h3: heading(3),
      h4: heading(4),
      h5: heading(5),
      h6: heading(6),
    };
  })();
  return (
    <div className="prose-md p-8">
      {data !== null && <FrontMatterCard data={data} />}
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {body}
      </Markdown>
    </div>
  );
}

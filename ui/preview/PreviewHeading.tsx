import { Check, Link2 } from "lucide-react";
import { useCallback, useContext, useRef, type ReactNode } from "react";
import { extractSection } from "./outline";
import { HeadingElementsContext } from "./previewContext";
import { childrenText } from "./renderedText";
import { useCopyFeedback } from "./useCopyFeedback";

export type HeadingLevel = 1 | 2 | 3 | 4 | 5 | 6;

export interface PreviewHeadingProps {
  level: HeadingLevel;
  children?: ReactNode;
  /** The outline's id for this heading; none when its rendered text matches no entry. */
  id?: string;
  /** How many earlier headings have the same level and rendered text. */
  occurrence: number;
  /** The document body (front matter removed), read when the section is copied. */
  readBody: () => string;
}

const TAGS = ["h1", "h2", "h3", "h4", "h5", "h6"] as const;
// The copy button lies over the heading's end while it shows: hidden, it takes no width from the text.
const HEADING_STYLE = { position: "relative" } as const;

export function PreviewHeading({ level, children, id, occurrence, readBody }: PreviewHeadingProps) {
  const [copied, copy] = useCopyFeedback();
  const Tag = TAGS[level - 1];
  const elements = useContext(HeadingElementsContext);
  const registered = useRef<Element | null>(null);
  const register = useCallback(
    (element: HTMLHeadingElement | null) => {
      if (!elements || id === undefined) return;
      if (element) elements.add(id, element);
      else elements.remove(id, registered.current);
      registered.current = element;
    },
    [elements, id],
  );
  const copySection = () => {
    const section = extractSection(readBody(), level, childrenText(children), occurrence);
    if (section !== "") copy(section);
  };
  return (
    <Tag id={id} ref={register} style={HEADING_STYLE}>
      <span className="min-w-0 flex-1">{children}</span>
      <button
        type="button"
        className="heading-anchor absolute right-0 top-1/2 flex -translate-y-1/2 items-center gap-1 rounded-md bg-zinc-800 px-2 py-0.5 text-xs text-zinc-400 shadow-md shadow-zinc-950 hover:bg-zinc-700 hover:text-emerald-400 transition-colors"
        title="Copia questa sezione"
        onClick={copySection}
      >
        {copied ? (
          <>
            <Check size={12} className="text-emerald-400" />
            Sezione copiata
          </>
        ) : (
          <>
            <Link2 size={12} />
            Copia sezione
          </>
        )}
      </button>
    </Tag>
  );
}

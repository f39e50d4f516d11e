import { Check, Copy } from "lucide-react";
import { useCopyFeedback } from "./useCopyFeedback";

export interface CopyCodeButtonProps {
  /** What is copied: the block's source, without its final line feed. */
  text: () => string;
  /** A code block's button sits in its wrapper's corner; a diagram's floats over the drawing. */
  placement: "code" | "diagram";
  title: string;
}

// Whole literals, so that Tailwind sees both.
const PLACEMENT_CLASS = {
  code: "code-copy-btn flex items-center gap-1 rounded-md bg-zinc-800 px-2 py-1 text-xs text-zinc-300 hover:bg-zinc-700 hover:text-white transition-colors",
  diagram:
    "mermaid-copy-btn absolute top-2 right-2 z-10 flex items-center gap-1 rounded-md bg-zinc-800 px-2 py-1 text-xs text-zinc-300 hover:bg-zinc-700 hover:text-white transition-colors opacity-0 group-hover:opacity-100 focus-visible:opacity-100",
} as const;

/** The "Copia" button of a code or diagram block, "Copiato" for a moment once the clipboard took the text. */
export function CopyCodeButton({ text, placement, title }: CopyCodeButtonProps) {
  const [copied, copy] = useCopyFeedback();
  return (
    <button type="button" className={PLACEMENT_CLASS[placement]} title={title} onClick={() => copy(text())}>
      {copied ? (
        <>
          <Check size={12} className="text-emerald-400" />
          Copiato
        </>
      ) : (
        <>
          <Copy size={12} />
          Copia
        </>
      )}
    </button>
  );
}

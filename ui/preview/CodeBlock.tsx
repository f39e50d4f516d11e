import { Check, Copy } from "lucide-react";
import type { ReactNode } from "react";
import { childrenText, codeLanguageOf } from "./renderedText";
import { useCopyFeedback } from "./useCopyFeedback";

export interface CodeBlockProps {
  /** The rendered `code` element. */
  children?: ReactNode;
  /** Class of the rendered `pre`. */
  className?: string;
}

export function CodeBlock({ children, className }: CodeBlockProps) {
  const [copied, copy] = useCopyFeedback();
  const language = codeLanguageOf(children);
  return (
    <div className="code-block-wrapper">
      {language !== "" && <span className="code-lang-label">{language}</span>}
      <button
        type="button"
        className="code-copy-btn flex items-center gap-1 rounded-md bg-zinc-800 px-2 py-1 text-xs text-zinc-300 hover:bg-zinc-700 hover:text-white transition-colors"
        title="Copia codice"
        onClick={() => copy(childrenText(children).replace(/\n$/, ""))}
      >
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
      <pre className={className}>{children}</pre>
    </div>
  );
}

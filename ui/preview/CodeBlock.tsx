import type { ReactNode } from "react";
import { CopyCodeButton } from "./CopyCodeButton";
import { childrenText, codeLanguageOf } from "./renderedText";

export interface CodeBlockProps {
  /** The rendered `code` element. */
  children?: ReactNode;
  /** Class of the rendered `pre`. */
  className?: string;
}

export function CodeBlock({ children, className }: CodeBlockProps) {
  const language = codeLanguageOf(children);
  return (
    <div className="code-block-wrapper">
      {language !== "" && <span className="code-lang-label">{language}</span>}
      <CopyCodeButton placement="code" title="Copia codice" text={() => childrenText(children).replace(/\n$/, "")} />
      <pre className={className}>{children}</pre>
    </div>
  );
}

import { Children, isValidElement, lazy, Suspense, type ReactNode } from "react";
import { CodeBlock } from "./CodeBlock";
import { childrenText, codeLanguageOf } from "./renderedText";

const LazyMermaidBlock = lazy(() => import("./MermaidBlock"));

export interface PreBlockProps {
  children?: ReactNode;
  className?: string;
}

/** Stands in for every rendered `pre`: a diagram for "mermaid" fences, a code block otherwise. */
export function PreBlock({ children, className }: PreBlockProps) {
  const code = Children.toArray(children).find(isValidElement);
  const plain = <CodeBlock className={className}>{children}</CodeBlock>;
  if (codeLanguageOf(code) !== "mermaid") return plain;
  return (
    <Suspense fallback={plain}>
      <LazyMermaidBlock code={childrenText(code).replace(/\n$/, "")} />
    </Suspense>
  );
}

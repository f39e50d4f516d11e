// Seam for the diagram block. The preview loads this module lazily the first
// time it meets a "mermaid" fence, so whatever it grows to import (the
// diagram library above all) stays out of the start-up chunk. Until the
// diagram block is built it shows the fence as ordinary code.

import { CodeBlock } from "./CodeBlock";

export interface MermaidBlockProps {
  code: string;
}

export function MermaidBlock({ code }: MermaidBlockProps) {
  return (
    <CodeBlock>
      <code className="language-mermaid">{code === "" ? "" : `${code}\n`}</code>
    </CodeBlock>
  );
}

export default MermaidBlock;

// Diagrams of a note in the exported page. They are found in the rendered
// tree the way the preview finds them (a `pre` whose code is labelled
// "mermaid", whatever fence or container it came from), each left as an
// empty slot while the page is rendered; once drawn, every slot takes its
// own drawing.

import type { Element, ElementContent, Root } from "hast";
import { visit } from "unist-util-visit";
import { hastText } from "./pipeline";

const LANGUAGE = /language-([\w-]+)/;

/** The source of a rendered `pre` that the preview draws as a diagram, or null. */
export function diagramSourceOf(pre: Element): string | null {
  const code = pre.children.find((child): child is Element => child.type === "element");
  if (!code) return null;
  const classes = code.properties.className;
  const className = Array.isArray(classes) ? classes.join(" ") : typeof classes === "string" ? classes : "";
  if (LANGUAGE.exec(className)?.[1] !== "mermaid") return null;
  return hastText(code).replace(/\n$/, "");
}

/**
 * The diagram slots of one render. Its rehype plugin, run last, puts a slot
 * in place of every diagram block and notes its source; `fill` then puts
 * the drawings into the rendered markup. The slots carry a name no note can
 * guess, so raw HTML in a note cannot pose as one.
 */
export class DiagramSlots {
  readonly sources: string[] = [];
  private readonly name = randomName();

  readonly plugin = () => (tree: Root) => {
    visit(tree, "element", (node: Element, index, parent) => {
      if (node.tagName !== "pre" || !parent || index === undefined) return undefined;
      const source = diagramSourceOf(node);
      if (source === null) return undefined;
      const slot: ElementContent = {
        type: "element",
        tagName: "div",
        properties: { className: ["mermaid-rendered"], dataDiagramSlot: `${this.name}-${this.sources.length}` },
        children: [],
      };
      this.sources.push(source);
      parent.children.splice(index, 1, slot);
      return index + 1;
    });
  };

  /** `html` with the n-th slot holding the n-th markup, inserted verbatim. */
  fill(html: string, markups: readonly string[]): string {
    const slot = new RegExp(`<div class="mermaid-rendered" data-diagram-slot="${this.name}-(\\d+)"></div>`, "g");
    // A function, so that a drawing's "$&" or "$1" stays as written.
    return html.replace(slot, (_, n: string) => `<div class="mermaid-rendered">${markups[Number(n)] ?? ""}</div>`);
  }
}

function randomName(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

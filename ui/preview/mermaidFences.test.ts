import { describe, expect, it } from "vitest";
import { DiagramSlots } from "./mermaidFences";
import { renderStaticMarkdown } from "./staticMarkdown";

/** The body rendered with its diagram blocks as slots, and the sources found. */
async function slotted(markdown: string) {
  const slots = new DiagramSlots();
  const html = await renderStaticMarkdown(markdown, undefined, [slots.plugin]);
  return { slots, html };
}

describe("diagram blocks found in the rendered note", () => {
  it.each([
    ["a backtick fence", "```mermaid\ngraph TD\nA-->B\n```", ["graph TD\nA-->B"]],
    ["a tilde fence", "~~~mermaid\ngraph LR\n~~~", ["graph LR"]],
    ["a fence in a list item", "- voce\n\n  ```mermaid\n  pie\n  ```", ["pie"]],
    ["a fence in a quotation", "> ```mermaid\n> graph TD\n> ```", ["graph TD"]],
    ["four backticks", "````mermaid\ngraph TD\n```\n````", ["graph TD\n```"]],
    ["raw HTML code labelled mermaid", '<pre><code class="language-mermaid">graph TD\n</code></pre>', ["graph TD"]],
    ["a capital M is code, not a diagram", "```Mermaid\ngraph TD\n```", []],
    ["another language is code", "```js\nconst a = 1;\n```", []],
    ["a fence never closed runs to the end", "```mermaid\ngraph TD\nA-->B", ["graph TD\nA-->B"]],
  ])("%s", async (_, markdown, sources) => {
    const { slots, html } = await slotted(markdown);
    expect(slots.sources).toEqual(sources);
    expect(html.match(/data-diagram-slot=/g)?.length ?? 0).toBe(sources.length);
    expect(html.includes("language-mermaid")).toBe(false);
  });

  it("gives each slot its own drawing, in document order, inserted verbatim", async () => {
    const markdown = "```mermaid\nuno\n```\n\n- voce\n\n  ~~~mermaid\n  due\n  ~~~\n\n```mermaid\ntre\n```\n";
    const { slots, html } = await slotted(markdown);
    expect(slots.sources).toEqual(["uno", "due", "tre"]);
    const out = slots.fill(html, ["<svg>1 $& $1</svg>", "<svg>2</svg>", "<svg>3</svg>"]);
    const drawn = [...out.matchAll(/<div class="mermaid-rendered">(.*?)<\/div>/g)].map((m) => m[1]);
    expect(drawn).toEqual(["<svg>1 $& $1</svg>", "<svg>2</svg>", "<svg>3</svg>"]);
    expect(out).toMatch(/<li>[\s\S]*<div class="mermaid-rendered"><svg>2<\/svg><\/div>[\s\S]*<\/li>/);
  });

  it("leaves a note's own look-alike markup alone", async () => {
    const fake = '<div class="mermaid-rendered" data-diagram-slot="x-0"></div>';
    const { slots, html } = await slotted(`${fake}\n\n\`\`\`mermaid\nvero\n\`\`\``);
    const out = slots.fill(html, ["<svg>vero</svg>"]);
    expect(out).toContain(fake);
    expect(out.match(/<svg>vero<\/svg>/g)).toHaveLength(1);
  });
});

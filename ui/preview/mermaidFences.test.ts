import { describe, expect, it } from "vitest";
import { extractMermaidSources, injectDiagramSvgs } from "./mermaidFences";

const fence = (open: string, body: string, close = open) => `${open}mermaid\n${body}\n${close}`;

describe("extractMermaidSources", () => {
  it.each([
    ["a plain backtick fence", fence("```", "graph TD\nA-->B"), ["graph TD\nA-->B"]],
    ["four backticks opened and closed", fence("````", "graph LR\nX-->Y"), ["graph LR\nX-->Y"]],
    ["three open, four close, nothing after: not collected", fence("```", "graph TD\nA-->B", "````"), []],
    [
      "three open, four close, a later line of three closes it",
      "```mermaid\ngraph TD\nA-->B\n````\nmore\n```\n",
      ["graph TD\nA-->B\n````\nmore"],
    ],
    ["a tilde fence", "~~~mermaid\ngraph TD\nA-->B\n~~~", []],
    ["an indented fence in a list", "- item\n  ```mermaid\n  graph TD\n  ```", []],
    ["more words after the language", "```mermaid title\ngraph TD\n```", []],
    ["a capital M", "```Mermaid\ngraph TD\n```", []],
    ["trailing spaces on both fence lines", "```mermaid   \ngraph TD\n```  \n", ["graph TD"]],
    ["blank lines after the opening line", "```mermaid\n\n\ngraph TD\n```", ["graph TD"]],
    ["a fence in the front matter's place", "---\ntitle: x\n---\n```mermaid\npie\n```", ["pie"]],
    [
      "two fences, in order",
      `${fence("```", "graph TD\nA-->B")}\n\ntext\n\n${fence("````", "sequenceDiagram\nA->>B: hi")}`,
      ["graph TD\nA-->B", "sequenceDiagram\nA->>B: hi"],
    ],
  ])("%s", (_, markdown, sources) => {
    expect(extractMermaidSources(markdown)).toEqual(sources);
  });
});

const block = (body: string) => `<pre><code class="language-mermaid">${body}\n</code></pre>`;

describe("injectDiagramSvgs", () => {
  const html = `<h1>T</h1>\n${block("graph TD")}\n<p>mid</p>\n${block("pie")}\n<pre><code class="hljs language-js">x</code></pre>`;

  it("returns the html untouched without markups", () => {
    expect(injectDiagramSvgs(html, [])).toBe(html);
  });

  it("puts the n-th markup in place of the n-th diagram block and leaves other code alone", () => {
    const out = injectDiagramSvgs(html, ["<svg>one</svg>", "<svg>two</svg>"]);
    expect(out).toBe(
      `<h1>T</h1>\n<div class="mermaid-rendered"><svg>one</svg></div>\n<p>mid</p>\n` +
        `<div class="mermaid-rendered"><svg>two</svg></div>\n<pre><code class="hljs language-js">x</code></pre>`,
    );
  });

  it.each([
    ["more markups than blocks drops the extra ones", ["<svg>1</svg>", "<svg>2</svg>", "<svg>3</svg>"], 2, 0],
    ["fewer markups than blocks leaves the rest as code", ["<svg>1</svg>"], 1, 1],
  ])("%s", (_, markups, drawn, code) => {
    const out = injectDiagramSvgs(html, markups);
    expect(out.match(/mermaid-rendered/g)?.length ?? 0).toBe(drawn);
    expect(out.match(/language-mermaid/g)?.length ?? 0).toBe(code);
    expect(out).not.toContain("<svg>3</svg>");
  });

  it("inserts markup verbatim, dollar signs and ampersands included", () => {
    const markup = `<svg><text>$& $1 $$ &amp; $' $\`</text></svg>`;
    expect(injectDiagramSvgs(block("x"), [markup])).toBe(`<div class="mermaid-rendered">${markup}</div>`);
  });

  it("never looks for a block inside a drawing it has already put in", () => {
    const sneaky = `<svg><foreignObject>${block("inner")}</foreignObject></svg>`;
    const out = injectDiagramSvgs(`${block("a")}\n${block("b")}`, [sneaky, "<svg>second</svg>"]);
    expect(out).toBe(`<div class="mermaid-rendered">${sneaky}</div>\n<div class="mermaid-rendered"><svg>second</svg></div>`);
  });

  it("pairs drawings by position: a tilde fence takes the first drawing", () => {
    const markdown = "~~~mermaid\ngraph TD\n~~~\n\n```mermaid\npie\n```\n";
    expect(extractMermaidSources(markdown)).toEqual(["pie"]);
    const out = injectDiagramSvgs(`${block("graph TD")}\n${block("pie")}`, ["<svg>pie</svg>"]);
    expect(out).toBe(`<div class="mermaid-rendered"><svg>pie</svg></div>\n${block("pie")}`);
  });
});

import { describe, expect, it } from "vitest";
import { buildExportCss, katexCssWithRemoteFonts } from "./exportCss";
import { buildStandaloneHtml } from "./standaloneHtml";
import { renderStaticMarkdown } from "./staticMarkdown";

const lines = (page: string) => page.split("\n");

describe("buildStandaloneHtml", () => {
  it("lays the page out line by line, with an empty line where the card would be", async () => {
    const markdown = "# Titolo\n\nUn paragrafo.";
    const page = await buildStandaloneHtml(markdown, { title: "Titolo" });
    const css = buildExportCss();
    const body = await renderStaticMarkdown(markdown);
    expect(page).toBe(
      [
        "<!doctype html>",
        '<html lang="it">',
        "<head>",
        '  <meta charset="UTF-8" />',
        '  <meta name="viewport" content="width=device-width, initial-scale=1" />',
        "  <title>Titolo</title>",
        `  <style>${css}</style>`,
        "</head>",
        "<body>",
        '  <main class="document">',
        "",
        body,
        "  </main>",
        "</body>",
        "</html>",
        "",
      ].join("\n"),
    );
  });

  it("escapes the title", async () => {
    const page = await buildStandaloneHtml("x", { title: 'A & B <"c">' });
    expect(lines(page)[5]).toBe("  <title>A &amp; B &lt;&quot;c&quot;&gt;</title>");
  });

  it("puts the front-matter card first and keeps its lines out of the body", async () => {
    const page = await buildStandaloneHtml("---\ntitle: Guida\ntags: a, b\n---\n# Corpo", { title: "Corpo" });
    const main = page.slice(page.indexOf('<main class="document">'));
    expect(lines(main)[1]).toMatch(/^<aside class="frontmatter-card"><h2 class="frontmatter-title">Guida<\/h2>/);
    expect(main).toContain('<span class="frontmatter-tag">a</span><span class="frontmatter-tag">b</span>');
    expect(main).not.toContain("<hr");
    expect(main).toContain("<h1>Corpo</h1>");
  });

  it("renders plain markup: headings without ids or buttons, highlighted code without labels, typeset maths", async () => {
    const page = await buildStandaloneHtml("## Uno\n\n```js\nconst a = 1;\n```\n\n$E = mc^2$", { title: "t" });
    expect(page).toContain("<h2>Uno</h2>");
    expect(page).toMatch(/<pre><code class="hljs language-js"><span class="hljs-keyword">const<\/span>/);
    expect(page).toContain('class="katex"');
    expect(page).not.toMatch(/Copia|code-block-wrapper|heading-anchor/);
  });

  it("draws every diagram block the preview draws, whatever its fence, each with its own drawing", async () => {
    const markdown = [
      "~~~mermaid",
      "graph TD",
      "A-->B",
      "~~~",
      "",
      "- una voce",
      "",
      "  ```mermaid",
      "  pie",
      "  ```",
      "",
      "```mermaid",
      "sequenceDiagram",
      "```",
      "",
    ].join("\n");
    const asked: (readonly string[])[] = [];
    const page = await buildStandaloneHtml(markdown, {
      title: "t",
      drawDiagrams: async (sources) => {
        asked.push(sources);
        return sources.map((source) => `<svg data-from="${source.split("\n")[0]}"></svg>`);
      },
    });
    expect(asked).toEqual([["graph TD\nA-->B", "pie", "sequenceDiagram"]]);
    const drawn = [...page.matchAll(/<div class="mermaid-rendered">(.*?)<\/div>/g)].map((m) => m[1]);
    expect(drawn).toEqual(['<svg data-from="graph TD"></svg>', '<svg data-from="pie"></svg>', '<svg data-from="sequenceDiagram"></svg>']);
    expect(page).not.toContain("language-mermaid");
  });

  it("asks for no drawing when the note has no diagram, and leaves diagrams as code without a drawer", async () => {
    let asked = false;
    const page = await buildStandaloneHtml("testo", { title: "t", drawDiagrams: async () => ((asked = true), []) });
    expect(asked).toBe(false);
    expect(page).toContain("<p>testo</p>");
    expect(await buildStandaloneHtml("```mermaid\npie\n```", { title: "t" })).toMatch(/<pre><code class="[^"]*language-mermaid">pie/);
  });

  it("carries no script: a note's script elements and event handlers stay out of the page", async () => {
    const markdown = [
      "<script>alert(1)</script>",
      "",
      '<img src="x.png" onerror="alert(2)">',
      "",
      "<svg><script>alert(3)</script></svg>",
      "",
      "[link](javascript:alert(4))",
    ].join("\n");
    const page = await buildStandaloneHtml(markdown, { title: "t" });
    expect(page).not.toMatch(/<script|onerror|javascript:/i);
    expect(page).toContain('<img src="x.png"');
  });
});

describe("wiki links in the exported page", () => {
  const wikiLinks = (inner: string) => (inner.startsWith("Nota") ? "sub/Nota%20bella.md" : null);
  it.each([
    ["a link that reaches a note links to its file", "Vedi [[Nota|la nota]].", '<p>Vedi <a href="sub/Nota%20bella.md">la nota</a>.</p>'],
    ["a link that reaches none is its text", "Vedi [[Altra#Su]] ora.", "<p>Vedi Altra#Su ora.</p>"],
    ["other links stay as written", "[x](a.md) [[Nota]]", '<p><a href="a.md">x</a> <a href="sub/Nota%20bella.md">Nota</a></p>'],
  ])("%s", async (_why, note, expected) => {
    expect(await buildStandaloneHtml(note, { title: "t", wikiLinks })).toContain(expected);
  });

  it("without the vault every wiki link is its text", async () => {
    expect(await buildStandaloneHtml("[[Nota]]", { title: "t" })).toContain("<p>Nota</p>");
  });
});

describe("buildExportCss", () => {
  it("sends every KaTeX font to the CDN, whatever the quoting", () => {
    const out = katexCssWithRemoteFonts(
      "a{src:url(fonts/A.woff2)} b{src:url( 'fonts/B.woff')} c{src:url(\"fonts/C.ttf\")} d{src:url(other/D.ttf)}",
    );
    expect(out).toBe(
      "a{src:url(https://cdn.jsdelivr.net/npm/katex@0.16.9/dist/fonts/A.woff2)} " +
        "b{src:url('https://cdn.jsdelivr.net/npm/katex@0.16.9/dist/fonts/B.woff')} " +
        'c{src:url("https://cdn.jsdelivr.net/npm/katex@0.16.9/dist/fonts/C.ttf")} d{src:url(other/D.ttf)}',
    );
  });

  it("joins the code theme, KaTeX, the page and the diagram sheet with blank lines", () => {
    const css = buildExportCss();
    const code = css.indexOf("Theme: GitHub");
    const katex = css.indexOf(".katex");
    const page = css.indexOf("main.document");
    const diagram = css.indexOf(".mermaid-rendered");
    expect(code).toBeGreaterThan(-1);
    expect(code).toBeLessThan(katex);
    expect(katex).toBeLessThan(page);
    expect(page).toBeLessThan(diagram);
    expect(css).not.toMatch(/url\(\s*['"]?fonts\//);
    expect(css.match(/\/npm\/katex@0\.16\.9\/dist\/fonts\/KaTeX_/g)!.length).toBeGreaterThan(50);
    expect(css).toContain("}\n\n.mermaid-rendered {");
  });
});

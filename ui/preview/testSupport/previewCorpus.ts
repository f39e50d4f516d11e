// Notes whose rendering depends on more than one block: the block-wise
// preview is checked against a whole-document render on each of them.

export const previewCorpus: Record<string, string> = {
  basics: [
    "# Intro",
    "First line",
    "second line of the same paragraph.",
    "",
    "## Intro",
    "",
    "Some *emphasis*, **strong**, ~~gone~~, `code` and https://example.com.",
    "",
    "### Intro",
    "text\n",
  ].join("\n"),

  frontMatter: "---\ntitle: Nota\ntags: a, b\n---\n# Heading\n\nBody text.\n",

  frontMatterOnly: "---\ntitle: Solo\n---\n",

  empty: "",

  whitespaceOnly: "\n\n   \n",

  headingsWithoutBlankLines: "Intro text\n# One\ntext under one\n## Two\n- item\n# Three\n> quote\n# Four\n| a | b |\n|---|---|\n| 1 | 2 |\n# Five\n<div>html\n# Not a heading: inside html\n\n# Six\n",

  duplicateHeadings: "## Intro\n\n## Intro\n\n### Intro\n\n# intro-1\n\n## **Bold** title\n\n## C#\n\n## Title ##\n\n> ## Intro\n\n<h2 id=\"custom\" class=\"x\">Intro</h2>\n\n## Intro\n",

  setext: "Title one\n=========\n\nTitle two\n---------\n\npara\n\n---\n\n***\n",

  referenceLinks: [
    "See [the docs][Docs], [docs], [Docs][] and ![logo][img].",
    "",
    "Unknown [nothing] stays text; escaped \\[docs] too.",
    "",
    "[docs]: https://example.com/docs \"The docs\"",
    "",
    "Later paragraph uses [dup] and [Multi  Word].",
    "",
    "[dup]: /first",
    "[dup]: /second",
    "[img]: /logo.png",
    "",
    "> [multi word]:",
    "> /multi 'quoted title'",
    "",
    "Another [dup] and [docs].",
    "",
    "[odd\\]label]: </a b?c&amp;d> (paren title)",
    "",
    "Odd: [odd\\]label].",
  ].join("\n"),

  definitionRedefinedLater: "Use [x] here.\n\n[x]: /one\n\nAnd [x] there.\n\n[x]: /two\n",

  footnotes: [
    "Text with a note[^a] and another[^b] and again[^a].",
    "",
    "## Footnotes",
    "",
    "More text[^b][^c].",
    "",
    "[^a]: The first note with a [link][ref].",
    "[^b]: Second note.",
    "",
    "    Its second paragraph, indented.",
    "",
    "    ```js",
    "    const x = 1;",
    "    ```",
    "",
    "[^c]: Third, calling [^a] again.",
    "[^unused]: Never called.",
    "",
    "[ref]: https://example.com/ref",
  ].join("\n"),

  footnoteDefinedFirst: "[^n]: Defined before use.\n\nCall[^n].\n\n# Later\n\nCall again[^n].\n",

  footnoteBeforeIndentedCode: "    indented code first[^n]\n\nCall[^n].\n\n[^n]: note\n",

  looseLists: [
    "- one",
    "",
    "- two",
    "",
    "  continuation of two",
    "",
    "- three",
    "",
    "Paragraph.",
    "",
    "1. first",
    "2. second",
    "",
    "3) other delimiter",
    "",
    "* star list",
    "",
    "+ plus list",
    "",
    "- [ ] task",
    "- [x] done",
    "",
    "- nested",
    "  - inner",
    "",
    "    inner paragraph",
    "",
    "  - inner two",
    "- outer again",
  ].join("\n"),

  listWithFence: "- item\n\n  ```\n  code\n\n  more code\n  ```\n\n- next item\n\ntext\n",

  fences: [
    "```js",
    "const a = 1;",
    "",
    "# not a heading",
    "",
    "```",
    "",
    "~~~",
    "```",
    "still code",
    "",
    "~~~",
    "",
    "````md",
    "```",
    "inner",
    "```",
    "",
    "````",
    "",
    "```",
    "function auto() { return 42; }",
    "```",
    "",
    "```mermaid",
    "graph TD; A-->B",
    "```",
    "",
    "```Mermaid",
    "graph TD; A-->B",
    "```",
    "",
    "```unknownlang",
    "x",
    "```",
    "",
    "   ```",
    "indented fence",
    "",
    "   ```",
    "",
    "    indented code",
    "",
    "    continues after blank",
    "after",
  ].join("\n"),

  unclosedFence: "Intro\n\n```python\nprint(1)\n\n# comment\n\n## Heading in code\n\nmore\n",

  fenceInQuote: "> ```\n> code\n\nafter the quote\n\n```\nopen to the end\n\n",

  math: [
    "Inline $a^2 + b^2 = c^2$ math.",
    "",
    "$$",
    "\\int_0^1 x\\,dx",
    "",
    "= \\frac{1}{2}",
    "$$",
    "",
    "Bad $\\frac{1}{$ math.",
    "",
    "$$",
    "\\invalidcommand{x}",
    "$$",
    "",
    "```math",
    "E = mc^2",
    "```",
    "",
    "$$$",
    "x",
    "$$",
    "still math",
    "$$$",
    "",
    "## Heading $x$",
  ].join("\n"),

  unclosedMath: "Text\n\n$$\nx = 1\n\n# not heading\n",

  htmlDetails: [
    "<details>",
    "<summary>Click</summary>",
    "",
    "Hidden *markdown*.",
    "",
    "- list inside",
    "",
    "</details>",
    "",
    "After.",
    "",
    "<div class=\"note\">",
    "",
    "## Heading inside div",
    "",
    "</div>",
    "",
    "Para with <span>inline</span> html and <br> break.",
  ].join("\n"),

  htmlLeaks: "<b>bold opened\n\nstill bold\n\n</b>\n\nplain again\n\n<i>x</b>y\n\nmore\n",

  htmlComment: "<!--\ncomment with blank\n\nline\n-->\n\nAfter comment.\n\n<div>\n<!-- unclosed\n</div>\n\ntext\n",

  htmlRawText: "<pre>\n\n# not heading\n\n</pre>\n\n<script>\nalert(1)\n\nstill script\n</script>\n\n<style>\n.x{}\n\n</style>\n\n<textarea>\n\nx\n</textarea>\n\nend\n",

  htmlUnsafe: "<img src=x onerror=\"alert(1)\">\n\n<a href=\"javascript:alert(1)\">link</a>\n\n<iframe srcdoc=\"<script>alert(1)</script>\"></iframe>\n\n<x-el onclick=\"alert(1)\">custom</x-el>\n\n<meta http-equiv=\"refresh\" content=\"0;url=https://example.com\">\n",

  htmlTables: "<table><tr><td>\n\n**md in cell**\n\n</td></tr></table>\n\n| a | b |\n|---|---|\n| `x` | y |\n",

  openInlineHtmlWithFootnotes: "Note[^a] with <span>open span\n\nNext paragraph.\n\n[^a]: the note\n",

  strayEndTags: "</p> ignored at the very start\n\npara\n\n</div> stray </p> end tags mid-note\n\n<!-- c -->\n",

  commentFirst: "<!-- only a comment -->\n\n</p>\n\ntext\n",

  tablePartFirst: "<td>cell first\n\npara\n\n| a |\n|---|\n| 1 |\n",

  invalidTagName: "<div>\n<summa[x]:>text\n</div>\n\nok\n",

  scriptInParagraph: "para\n\nal<script>ert(1)\nstill script\n</script>\n\n<style>\n.x{}\n</style>\n\nafter\n",

  tablePartsInBody: "x <tr><td>\n\n**cell**\n\n<div></td></tr></table>\n\nafter\n",

  markdownClosesRawHtml: "# H<div>eading\n\ntext <summary>sum\n\n</div>\n\nafter\n",

  formattingEndTagOverBlock: "<b>bold\n<details>\nx</b>\n\nafter\n",

  listMarkerAfterIndentedCode: "    code\n\n-\n\n2. two\n\n    more code\n\n1. one\n",

  lineBreaksAfterPre: "```\n```\n\npara after an empty fence\n\n```\n\nfirst line blank\n```\n\n$$\n$$\n\n[d]: /u\n\n<pre>\n\nraw pre</pre>\n\n<pre></pre>\n\nlast\n",

  footnoteInLinkText: "[text with a note[^1]](https://example.com)\n\n[^1]: the note\n",

  linksAndFootnotesInOneBlock: "Call[^a] with [dup] and [docs].\n\n[dup]: /first\n\n[docs]: /docs\n\n[^a]: note\n",

  openConstructsInContainers: "[^n]:<script> note text\n\nCall[^n].\n\n- ```\n  code in a list\n\n\nnext\n\n> ~~~\n> quoted code\n\nafter the quote\n",

  svg: "<svg width=\"10\" height=\"10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>\n\nafter svg\n\n<div/>\n\ninside div?\n",

  blockquotes: "> quote\nlazy line\n\n> second quote\n\n> - list in quote\n>\n> - loose\n\nafter\n",

  crlf: "# Title\r\n\r\nLine one\r\nline two\r\n\r\n- a\r\n\r\n- b\r\n\r\n```\r\ncode\r\n\r\n```\r\n",

  tables: "| Name | Value |\n|:-----|------:|\n| a | 1 |\n| b | 2 |\n\nText\n| not | table |\n",

  headingInlineMarkup: "## `code` heading\n\n## [link](https://x.y) heading\n\n## Plain\n\n## Plain\n\n## <em>Html</em>\n",
};

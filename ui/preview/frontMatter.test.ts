import { describe, expect, it } from "vitest";
import {
  escapeHtml,
  flowListItems,
  frontMatterCardContent,
  parseFrontMatter,
  renderFrontMatterHtml,
  splitTags,
  unquoteValue,
} from "./frontMatter";

const entries = (text: string) => {
  const { data } = parseFrontMatter(text);
  return data === null ? null : [...data];
};

describe("parseFrontMatter", () => {
  it.each([
    ["no leading fence", "# Title\n---\na: 1\n---\n", null, "# Title\n---\na: 1\n---\n"],
    ["trailing space on the opening line", "--- \na: 1\n---\nbody", null, "--- \na: 1\n---\nbody"],
    ["four dashes on the opening line", "----\na: 1\n---\nbody", null, "----\na: 1\n---\nbody"],
    ["plain block", "---\na: 1\nb: two\n---\nbody", [["a", "1"], ["b", "two"]], "body"],
    ["CR LF everywhere", "---\r\na: 1\r\nb: 2\r\n---\r\nbody\r\n", [["a", "1"], ["b", "2"]], "body\r\n"],
    ["a lone CR after the closing fence", "---\na: 1\n---\rbody", [["a", "1"]], "body"],
    ["closing fence at the very end", "---\na: 1\n---", [["a", "1"]], ""],
    ["empty line between the fences", "---\n\n---\nbody", null, "body"],
    ["two adjacent fences look for the next dash line", "---\n---\na: 1\n---\nbody", [["a", "1"]], "body"],
    ["two adjacent fences and no later dash line", "---\n---\na: 1\n", null, "---\n---\na: 1\n"],
    ["leading thematic break swallows up to the next dash line", "---\nSome prose\n\nmore\n---\nafter", null, "after"],
    ["closing line with extra dashes", "---\na: 1\n----\nbody", [["a", "1"]], "-\nbody"],
    ["closing line with text after the dashes", "---\na: 1\n--- x\nbody", [["a", "1"]], " x\nbody"],
  ])("%s", (_name, text, data, body) => {
    expect(entries(text)).toEqual(data);
    expect(parseFrontMatter(text).body).toBe(body);
  });

  it.each([
    ["value keeps everything after the first colon", "url: https://example.com:8080/x", [["url", "https://example.com:8080/x"]]],
    ["time of day", "at: 12:30", [["at", "12:30"]]],
    ["comment lines are skipped even with a colon", "  # note: hidden\na: 1", [["a", "1"]]],
    ["lines without a colon are skipped", "just words\na: 1", [["a", "1"]]],
    ["list-style line keeps its dash in the key", "- item: x", [["- item", "x"]]],
    ["empty key is skipped", ": orphan\na: 1", [["a", "1"]]],
    ["empty value is kept", "tags:", [["tags", ""]]],
    ["repeated key keeps its first place with the last value", "a: 1\nb: 2\na: 3", [["a", "3"], ["b", "2"]]],
    ["numeric-looking keys keep their order", "z: 1\n2024: y\n__proto__: p", [["z", "1"], ["2024", "y"], ["__proto__", "p"]]],
    ["double quotes are removed", 'title: "Hello: world"', [["title", "Hello: world"]]],
    ["single quotes are removed", "title: 'x'", [["title", "x"]]],
  ])("%s", (_name, block, expected) => {
    expect(entries(`---\n${block}\n---\n`)).toEqual(expected);
  });
});

describe("unquoteValue", () => {
  it.each([
    ['"a"', "a"],
    ["'a'", "a"],
    ['"a\'', '"a\''],
    ['"', '"'],
    ["'", "'"],
    ['""', ""],
    ['""a""', '"a"'],
    ['"a\\"b"', 'a\\"b'],
    ["plain", "plain"],
  ])("%j → %j", (value, expected) => {
    expect(unquoteValue(value)).toBe(expected);
  });
});

describe("splitTags", () => {
  it.each([
    ["a, b; c", ["a", "b", "c"]],
    ["[a, b]", ["[a", "b]"]],
    ["", []],
    [" ,; ,", []],
    ["solo", ["solo"]],
  ])("%j", (value, expected) => {
    expect(splitTags(value)).toEqual(expected);
  });
});

describe("flowListItems", () => {
  it.each([
    ["[inizio, guida]", ["inizio", "guida"]],
    ["[]", []],
    ["[ solo ]", ["solo"]],
    ['["a, b", \'c\']', ["a, b", "c"]],
    ["[a, [b, c], {d: e}]", ["a", "[b, c]", "{d: e}"]],
    ["[a, , b,]", ["a", "b"]],
    ['["say \\"hi\\", ok"]', ['say \\"hi\\", ok']],
    ["inizio, guida", null],
    ["[a, b", null],
    ['["a, b]', null],
    ["[a]]", null],
    ["[", null],
  ])("%j", (value, expected) => {
    expect(flowListItems(value)).toEqual(expected);
  });
});

describe("escapeHtml", () => {
  it("escapes ampersands first so nothing is escaped twice", () => {
    expect(escapeHtml(`<a href="x">'&amp;'</a>`)).toBe(
      "&lt;a href=&quot;x&quot;&gt;&#39;&amp;amp;&#39;&lt;/a&gt;",
    );
  });
});

describe("card content", () => {
  const content = (pairs: [string, string][]) => frontMatterCardContent(new Map(pairs));

  it.each([
    [
      "title and name with the same value: neither is a row",
      [["title", "T"], ["name", "T"], ["a", "1"]],
      "T",
      ["a"],
    ],
    ["name differs from title: name stays a row", [["title", "T"], ["name", "N"]], "T", ["name"]],
    ["titolo gives the title without title", [["titolo", "Il titolo"], ["x", "y"]], "Il titolo", ["x"]],
    ["empty title falls through to name and stays a row", [["title", ""], ["name", "N"]], "N", ["title"]],
    ["no title key", [["a", "1"]], null, ["a"]],
    ["keys are case-sensitive", [["Title", "T"]], null, ["Title"]],
  ] as [string, [string, string][], string | null, string[]][])("%s", (_name, pairs, title, rowKeys) => {
    const result = content(pairs);
    expect(result.title).toBe(title);
    expect(result.rows.map((row) => row.key)).toEqual(rowKeys);
  });

  it("splits tag keys into chips and keeps an empty tag row", () => {
    expect(content([["tags", "a, b; c"], ["keywords", ""], ["tag", "x"]]).rows).toEqual([
      { key: "tags", kind: "tags", tags: ["a", "b", "c"] },
      { key: "keywords", kind: "tags", tags: [] },
      { key: "tag", kind: "tags", tags: ["x"] },
    ]);
  });
});

describe("flow lists on the card", () => {
  it("reads a flow list as tags and as a plain list", () => {
    const { data } = parseFrontMatter("---\ntags: [inizio, guida]\nautori: [Anna, 'Rossi, Marco']\nnota: [aperta\n---\n");
    expect(frontMatterCardContent(data!).rows).toEqual([
      { key: "tags", kind: "tags", tags: ["inizio", "guida"] },
      { key: "autori", kind: "text", value: "Anna, Rossi, Marco" },
      { key: "nota", kind: "text", value: "[aperta" },
    ]);
    expect(renderFrontMatterHtml(data!)).toContain('<span class="frontmatter-tag">inizio</span><span class="frontmatter-tag">guida</span>');
  });
});

describe("renderFrontMatterHtml", () => {
  it("writes title, rows and chips with no white space between elements", () => {
    const { data } = parseFrontMatter("---\ntitle: Note\nauthor: Ada\ntags: a, b\n---\n");
    expect(renderFrontMatterHtml(data!)).toBe(
      '<aside class="frontmatter-card"><h2 class="frontmatter-title">Note</h2>' +
        '<div class="frontmatter-meta">' +
        '<div class="frontmatter-key">author</div><div class="frontmatter-value">Ada</div>' +
        '<div class="frontmatter-key">tags</div><div class="frontmatter-value"><div class="frontmatter-tags">' +
        '<span class="frontmatter-tag">a</span><span class="frontmatter-tag">b</span></div></div>' +
        "</div></aside>",
    );
  });

  it("leaves out the rows element when only the title is shown", () => {
    expect(renderFrontMatterHtml(new Map([["title", "Only"]]))).toBe(
      '<aside class="frontmatter-card"><h2 class="frontmatter-title">Only</h2></aside>',
    );
  });

  it("escapes keys, values, tags and the title", () => {
    const html = renderFrontMatterHtml(
      new Map([
        ["title", "<b>&"],
        ["k<'>", 'v"&'],
        ["tags", "<x>, a&b"],
      ]),
    );
    expect(html).toContain('<h2 class="frontmatter-title">&lt;b&gt;&amp;</h2>');
    expect(html).toContain('<div class="frontmatter-key">k&lt;&#39;&gt;</div><div class="frontmatter-value">v&quot;&amp;</div>');
    expect(html).toContain('<span class="frontmatter-tag">&lt;x&gt;</span><span class="frontmatter-tag">a&amp;b</span>');
    expect(html).not.toContain("<b>");
  });
});

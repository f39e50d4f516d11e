// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { MarkdownPreview, StaticMarkdownPreview } from "./MarkdownPreview";

let writeText: ReturnType<typeof vi.fn>;

beforeEach(() => {
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const show = (source: string) => render(<MarkdownPreview source={source} />).container.firstElementChild as HTMLElement;
const flush = () => act(() => Promise.resolve());

describe("MarkdownPreview", () => {
  it("puts the front-matter card first and never shows its lines as Markdown", () => {
    const root = show("---\ntitle: Nota\nauthor: Ada\n---\n# Body\n\ntext");
    expect(root.className).toBe("prose-md p-8");
    expect(root.firstElementChild!.className).toContain("mb-6 rounded-lg border");
    expect(root.firstElementChild!.textContent).toContain("Nota");
    expect(root.children[1].tagName).toBe("H1");
    expect(root.querySelector("hr")).toBeNull();
  });

  it("renders a single line break inside a paragraph as a line break", () => {
    const root = show("one\ntwo");
    expect(root.querySelector("p")!.innerHTML).toBe("one<br>\ntwo");
  });

  it("gives repeated headings numbered ids and copies the matching section", async () => {
    const root = show("## Intro\nfirst\n\n## Intro\nsecond\n\n## Other");
    const headings = root.querySelectorAll("h2");
    expect([...headings].map((h) => h.id)).toEqual(["intro", "intro-1", "other"]);
    const button = headings[1].querySelector("button")!;
    expect(button.title).toBe("Copia questa sezione");
    fireEvent.click(button);
    await flush();
    expect(writeText).toHaveBeenCalledWith("## Intro\nsecond");
    expect(button.textContent).toBe("Sezione copiata");
  });

  it.each([
    ["inline markup", "## **Bold** title", "Bold title"],
    ["an underlined heading", "Setext\n------", "Setext"],
  ])("leaves a heading with %s without id, and its copy button does nothing", async (_name, source, text) => {
    const heading = show(source).querySelector("h2")!;
    expect(heading.textContent).toBe(`${text}Copia sezione`);
    expect(heading.hasAttribute("id")).toBe(false);
    fireEvent.click(heading.querySelector("button")!);
    await flush();
    expect(writeText).not.toHaveBeenCalled();
  });

  it("gives \"## C#\" no id (its outline text is \"C\") but still copies its section", async () => {
    const heading = show("## C#\ncode talk").querySelector("h2")!;
    expect(heading.hasAttribute("id")).toBe(false);
    fireEvent.click(heading.querySelector("button")!);
    await flush();
    expect(writeText).toHaveBeenCalledWith("## C#\ncode talk");
  });

  it("drops a heading's own attributes and shows the footnote label as a heading", () => {
    const root = show('<h2 id="mine" class="x">Raw</h2>\n\nText[^1].\n\n[^1]: Note.');
    const [raw, footnotes] = root.querySelectorAll("h2");
    expect(raw.id).toBe("");
    expect(raw.className).toBe("");
    expect(footnotes.textContent).toBe("FootnotesCopia sezione");
    expect(footnotes.className).toBe("");
    expect(root.querySelector("section.footnotes li")!.id).toBe("user-content-fn-1");
  });

  it("labels code blocks, copies them without the final line feed and shows the feedback for 1.5 s", async () => {
    vi.useFakeTimers();
    const root = show("```js\nconst a = 1;\n```");
    const wrapper = root.querySelector(".code-block-wrapper")!;
    expect(wrapper.querySelector(".code-lang-label")!.textContent).toBe("js");
    expect(wrapper.querySelector("code")!.className).toBe("hljs language-js");
    expect(wrapper.querySelector("code .hljs-keyword")).not.toBeNull();
    const button = wrapper.querySelector<HTMLButtonElement>(".code-copy-btn")!;
    expect(button.title).toBe("Copia codice");
    fireEvent.click(button);
    await flush();
    expect(writeText).toHaveBeenCalledWith("const a = 1;");
    expect(button.textContent).toBe("Copiato");
    act(() => vi.advanceTimersByTime(1499));
    expect(button.textContent).toBe("Copiato");
    act(() => vi.advanceTimersByTime(1));
    expect(button.textContent).toBe("Copia");
  });

  it("ignores a refused clipboard", async () => {
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    const button = show("```\nx\n```").querySelector<HTMLButtonElement>(".code-copy-btn")!;
    fireEvent.click(button);
    await flush();
    expect(button.textContent).toBe("Copia");
  });

  it("labels a block without a language with the detected one", () => {
    const root = show("```\n#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); return 0; }\n```");
    const label = root.querySelector(".code-lang-label")!.textContent!;
    expect(label).not.toBe("");
    expect(root.querySelector("code")!.className).toBe(`hljs language-${label}`);
  });

  it("leaves a long block without a language uncoloured instead of guessing, and a labelled one coloured", () => {
    const program = "#include <stdio.h>\nint main(void) { printf(\"hi\\n\"); return 0; }\n".repeat(50);
    const root = show(`\`\`\`\n${program}\`\`\`\n\n\`\`\`c\n${program}\`\`\``);
    const [unlabelled, labelled] = root.querySelectorAll("code");
    expect(unlabelled.hasAttribute("class")).toBe(false);
    expect(unlabelled.children).toHaveLength(0);
    expect(unlabelled.textContent).toBe(program);
    expect(labelled.className).toBe("hljs language-c");
    expect(labelled.children.length).toBeGreaterThan(0);
  });

  it.each([
    ["mermaid", "mermaid"],
    ["Mermaid", "Mermaid"],
  ])("shows a %s fence as a plain code block while the diagram module is not loaded", (language, label) => {
    const root = show(`\`\`\`${language}\ngraph TD; A-->B\n\`\`\``);
    expect(root.querySelector(".code-lang-label")!.textContent).toBe(label);
    expect(root.querySelector("code")!.textContent).toBe("graph TD; A-->B\n");
  });

  it("renders raw details as a real element", () => {
    const details = show("<details>\n<summary>Più</summary>\n\n*dentro*\n\n</details>").querySelector("details")!;
    expect(details.querySelector("summary")!.textContent).toBe("Più");
    expect(details.querySelector("em")!.textContent).toBe("dentro");
  });

  it("keeps markup in a note from running code", () => {
    const root = show(
      [
        '<img src="x.png" onerror="alert(1)">',
        '<a href="javascript:alert(1)" onclick="alert(2)">link</a>',
        '<x-el onclick="alert(3)">custom</x-el>',
        '<iframe srcdoc="<script>alert(4)</script>"></iframe>',
        '<meta http-equiv="refresh" content="0;url=https://example.com">',
        "[md](javascript:alert(5))",
      ].join("\n\n"),
    );
    const attributes = [...root.querySelectorAll("*")].flatMap((element) => [...element.attributes].map((a) => a.name));
    expect(attributes.filter((name) => name.startsWith("on") || name === "srcdoc" || name === "http-equiv")).toEqual([]);
    expect([...root.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["", ""]);
    expect(root.querySelector("img")!.getAttribute("src")).toBe("x.png");
  });

  it("keeps a note's ids and names in its own namespace, so they shadow nothing of the page", () => {
    const root = show(
      [
        '<img name="createElement" src="a.png"> <img id="getSelection" src="b.png">',
        '<a name="fine"></a><span id="user-content-already">x</span>',
        "Nota[^1]",
        "",
        "[^1]: Piede.",
      ].join("\n\n"),
    );
    expect(root.querySelector("img")!.getAttribute("name")).toBe("user-content-createElement");
    expect(root.querySelectorAll("img")[1].id).toBe("user-content-getSelection");
    expect(root.querySelector("a[name]")!.getAttribute("name")).toBe("user-content-fine");
    expect(root.querySelector("span")!.id).toBe("user-content-already");
    // Footnotes keep the ids their links point at.
    const call = root.querySelector("sup a")!;
    expect(root.querySelector(call.getAttribute("href")!)).not.toBeNull();
  });

  it.each([
    ["a style sheet", "<style>.cm-editor{display:none!important}</style>\n\nafter", "style"],
    ["a linked sheet", '<link rel="stylesheet" href="https://example.org/x.css">\n\nafter', "link"],
    ["a base address", '<base href="https://example.org/">\n\nafter', "base"],
    ["a meta directive", '<meta http-equiv="refresh" content="0">\n\nafter', "meta"],
    ["a frame", '<iframe src="https://example.org/"></iframe>\n\nafter', "iframe"],
    ["a plugin", '<object data="x.swf"></object><embed src="x.swf">\n\nafter', "object, embed"],
    ["a style inside SVG", "<svg><style>*{display:none}</style><circle r=\"1\"/></svg>\n\nafter", "style"],
  ])("removes %s, keeping the rest of the note", (_what, source, selector) => {
    const root = show(source);
    expect(root.querySelectorAll(selector)).toHaveLength(0);
    expect(root.textContent).toContain("after");
    expect(root.textContent).not.toContain("display:none");
  });

  it("unwraps a form: its fields stay, it can submit nothing", () => {
    const root = show('<form action="https://example.org/"><input name="q"><button>Vai</button></form>\n\nafter');
    expect(root.querySelector("form")).toBeNull();
    expect(root.querySelector("input")!.getAttribute("name")).toBe("user-content-q");
    expect(root.querySelector("button")!.textContent).toBe("Vai");
  });

  it("keeps the content of a tag the page cannot create instead of failing", () => {
    const root = show("<div>\n<summa[x]:>text\n</div>\n\nafter");
    expect(root.querySelector("div")!.textContent).toBe("\ntext\n");
    expect(root.querySelector("p")!.textContent).toBe("after");
  });

  it("keeps unchanged blocks' elements while another block is edited", () => {
    const { container, rerender } = render(<MarkdownPreview source={"# Title\n\nfirst\n\n## Next"} />);
    const title = container.querySelector("h1");
    const next = container.querySelector("h2");
    rerender(<MarkdownPreview source={"# Title\n\nfirst, edited\n\n## Next"} />);
    expect(container.querySelector("h1")).toBe(title);
    expect(container.querySelector("h2")).toBe(next);
    expect(container.querySelector("p")!.textContent).toBe("first, edited");
  });

  it("follows an answer that grows by small appends", () => {
    const answer = "## Risposta\n\nEcco il codice:\n\n```py\nprint('ciao')\n```\n\n- uno\n- due\n\nFine[^1].\n\n[^1]: nota";
    const { container, rerender } = render(<MarkdownPreview source="" />);
    for (let end = 1; end <= answer.length; end += 3) rerender(<MarkdownPreview source={answer.slice(0, end)} />);
    rerender(<MarkdownPreview source={answer} />);
    const fresh = render(<MarkdownPreview source={answer} />).container;
    expect(container.innerHTML).toBe(fresh.innerHTML);
  });
});

describe("a long note", () => {
  it("is shown from the top first and completed in later rounds", async () => {
    const paragraphs = Array.from({ length: 1500 }, (_, i) => `Paragraph ${i} with some words to make it longer.`);
    const { container } = render(<MarkdownPreview source={`# Long\n\n${paragraphs.join("\n\n")}`} />);
    const count = () => container.querySelectorAll("p").length;
    expect(container.querySelector("h1")!.id).toBe("long");
    expect(count()).toBeLessThan(1500);
    const content = container.querySelector(".prose-md")!;
    expect(content.getAttribute("aria-busy")).toBe("true");
    await waitFor(() => expect(count()).toBe(1500), { timeout: 20_000 });
    expect(content.hasAttribute("aria-busy")).toBe(false);
    expect(container.querySelector("p:last-child")!.textContent).toBe("Paragraph 1499 with some words to make it longer.");
  }, 30_000);
});

describe("a block too long to render", () => {
  it("stops the preview before it and says so, and the outline with it", async () => {
    const endless = Array.from({ length: 12_000 }, (_, i) => `riga ${i}`).join("\n");
    const root = show(`# Prima\n\ntesto\n\n${endless}\n\n# Dopo\n`);
    await waitFor(() => expect(root.hasAttribute("aria-busy")).toBe(false));
    expect([...root.querySelectorAll("h1")].map((h) => h.id)).toEqual(["prima"]);
    expect(root.querySelectorAll("p")[0].textContent).toBe("testo");
    expect(root.textContent).toContain("il blocco che segue è troppo lungo per l'anteprima");
    expect(root.textContent).not.toContain("riga 0");
  });
});

describe("StaticMarkdownPreview", () => {
  it("renders a long note to its end in one pass", () => {
    const paragraphs = Array.from({ length: 1500 }, (_, i) => `Paragraph ${i} with some words to make it longer.`);
    const html = renderToStaticMarkup(<StaticMarkdownPreview source={`# Long\n\n${paragraphs.join("\n\n")}`} />);
    expect(html.length).toBeGreaterThan(60_000);
    expect(html).toContain("<p>Paragraph 1499 with some words to make it longer.</p></div>");
  });
});

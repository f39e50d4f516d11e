// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import { LivePreview } from "./LivePreview";
import type { FromWorker } from "./previewProtocol";
import { PreviewSession } from "./previewSession";
import { PreviewWorkerCore } from "./previewWorkerCore";
import { previewCorpus } from "./testSupport/previewCorpus";
import { syntaxExamples } from "./testSupport/syntaxExamples";

/** A session over the worker's code, with everything run at once. */
function sessionOver(text: string, readWholeUpTo?: number) {
  const store = new DocumentStore(text);
  let deliver: (message: FromWorker) => void = () => {};
  const core = new PreviewWorkerCore((message) => deliver(message), (run) => run(), undefined, readWholeUpTo);
  const session = new PreviewSession(
    store,
    { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
    (run) => run(),
  );
  return { store, session };
}

afterEach(cleanup);

/** The elements of the preview's content as React puts them in the page (no HTML parser in between), the truncation notice left out. */
function laidOut(session: PreviewSession): Element[] {
  const { container } = render(<LivePreview session={session} scrollContainer={null} />);
  const elements = [...container.firstElementChild!.children].filter((child) => !child.matches("p[data-export-hide]"));
  cleanup();
  return elements;
}

const lineOf = (text: string, needle: string) => text.slice(0, text.indexOf(needle)).split("\n").length - 1;

describe("where the preview's elements start in the note", () => {
  it("gives each element the line it starts on: the card, headings, lists, fences, maths, raw HTML, a block joined across blank lines", () => {
    const note = [
      "---",
      "title: Nota",
      "---",
      "# Titolo",
      "",
      "Un paragrafo",
      "su due righe.",
      "",
      "[rif]: https://example.com",
      "",
      "- uno",
      "",
      "- due",
      "",
      "```js",
      "const a = 1;",
      "",
      "const b = 2;",
      "```",
      "",
      "$$",
      "x^2",
      "$$",
      "",
      "<details>",
      "<summary>Apri</summary>",
      "",
      "dentro",
      "",
      "</details>",
      "",
      "## Dopo",
      "testo [rif]",
    ].join("\n");
    const { session } = sessionOver(note);
    const elements = laidOut(session);
    const { lines, end } = session.sourceLines();
    expect(lines).toHaveLength(elements.length);
    const starts = (tag: string) => lines[elements.findIndex((element) => element.matches(tag))];
    expect(lines[0]).toBe(0);
    expect(starts("h1")).toBe(lineOf(note, "# Titolo"));
    expect(starts("p")).toBe(lineOf(note, "Un paragrafo"));
    expect(starts("ul")).toBe(lineOf(note, "- uno"));
    expect(starts(".code-block-wrapper")).toBe(lineOf(note, "```js"));
    expect(starts("details")).toBe(lineOf(note, "<details>"));
    expect(starts(".katex-display")).toBe(lineOf(note, "$$"));
    expect(starts("h2")).toBe(lineOf(note, "## Dopo"));
    expect(starts("h2 ~ p")).toBe(lineOf(note, "testo [rif]"));
    expect(lines).toEqual([...lines].sort((a, b) => a - b));
    expect(end).toBe(note.split("\n").length);
  });

  // Whatever the note holds, the list names every element the page lays out, no more, no fewer.
  const notes: [string, string][] = [
    ...Object.entries(previewCorpus),
    ...syntaxExamples.map(({ name, section, markdown }): [string, string] => [`${name} (${section})`, markdown]),
  ];
  it("has one line per element laid out, in order, for every note of the corpus and every syntax example", () => {
    const wrong: string[] = [];
    for (const [name, raw] of notes) {
      const text = raw.replace(/\r\n?/g, "\n");
      const { session } = sessionOver(text);
      session.showEverything(true);
      const { lines, end } = session.sourceLines();
      const count = laidOut(session).length;
      const ordered = lines.every((line, i) => i === 0 || line >= lines[i - 1]);
      if (lines.length !== count || !ordered || end > text.split("\n").length + 1) {
        wrong.push(`${name}: ${lines.length} lines, ${count} elements, ${JSON.stringify(lines)}, end ${end} of ${text.split("\n").length}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("counts the stand-ins of blocks not shown and of the part of a long note not read yet", () => {
    // Longer than the part of a long note read first.
    const note = Array.from({ length: 3000 }, (_, i) => (i % 50 === 0 ? `## Parte ${i / 50}` : `Paragrafo ${i}.`)).join("\n\n");
    const { session } = sessionOver(note, 1000);
    const { lines, end } = session.sourceLines();
    const elements = laidOut(session);
    expect(lines).toHaveLength(elements.length);
    expect(elements[elements.length - 1].hasAttribute("data-preview-unread")).toBe(true);
    // Stand-ins start where their blocks do: block k of this note starts on line 2k.
    expect(lines.slice(0, 5)).toEqual([0, 2, 4, 6, 8]);
    expect(end).toBe(note.split("\n").length);
  });
});

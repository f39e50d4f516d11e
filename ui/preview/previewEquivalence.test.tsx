import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { PreviewContent } from "./MarkdownPreview";
import { blockComponents, blockHeadingLevels } from "./previewComponents";
import { PreviewEngine } from "./previewEngine";
import { childrenText } from "./renderedText";
import { previewCorpus } from "./testSupport/previewCorpus";
import { WholeDocumentPreview } from "./testSupport/wholeDocumentPreview";

const newEngine = () => new PreviewEngine(blockComponents, blockHeadingLevels, childrenText);

const whole = (source: string) => renderToStaticMarkup(<WholeDocumentPreview source={source} />);
const blockwise = (engine: PreviewEngine, source: string) =>
  renderToStaticMarkup(<PreviewContent document={engine.update(source)} readBody={() => ""} />);

const corpus = Object.entries(previewCorpus);

// Small deterministic generator so a failing edit sequence can be replayed.
function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const SNIPPETS = [
  "\n\n", "\n", "```", "\n```\n", "~~~", "$$", "\n$$\n", "<div>", "</div>", "<details>\n", "\n</details>\n",
  "[^a]", "[^b]", "\n[^a]: note a\n", "[docs]", "\n\n[docs]: /d\n\n", "# Intro\n", "\n## Intro\n", "- ", "\n- x\n",
  "1. ", "> ", "    ", "*", "|", "\n|---|\n", "<b>", "</b>", "<!--", "-->", "word ", "\n---\n", "===", "\\",
];

describe("block-wise preview gives the markup of a whole-document render", () => {
  it.each(corpus)("%s", (_name, source) => {
    expect(blockwise(newEngine(), source)).toBe(whole(source));
  });

  it.each(corpus)("%s, after edits that reuse cached blocks", (_name, source) => {
    const engine = newEngine();
    const middle = Math.floor(source.length / 2);
    const firstBreak = Math.max(0, source.indexOf("\n"));
    const edits = [
      source,
      source.slice(0, middle) + "xyz " + source.slice(middle),
      source.slice(0, firstBreak) + "\n\nNew [^a] para [docs] *x*\n\n## Intro\n\n" + source.slice(firstBreak),
      source.slice(0, Math.floor(middle / 2)) + source.slice(middle),
      source + "\n\nAppended [^b] paragraph.\n\n[^b]: appended note\n",
      source,
    ];
    for (const text of edits) expect(blockwise(engine, text), JSON.stringify(text)).toBe(whole(text));
  });

  it.each(corpus.map(([name, source], index) => [name, source, index + 1] as const))(
    "%s, under random typing (seed %#)",
    (_name, source, seed) => {
      const next = random(seed * 7919);
      const engine = newEngine();
      let text = source;
      for (let step = 0; step < 12; step++) {
        const at = Math.floor(next() * (text.length + 1));
        if (next() < 0.3 && text.length > 0) {
          const length = 1 + Math.floor(next() * 12);
          text = text.slice(0, at) + text.slice(at + length);
        } else {
          text = text.slice(0, at) + SNIPPETS[Math.floor(next() * SNIPPETS.length)] + text.slice(at);
        }
        expect(blockwise(engine, text), JSON.stringify(text)).toBe(whole(text));
      }
    },
  );
});

describe("rendered in slices of time", () => {
  const long = Object.values(previewCorpus).join("\n\n");

  it.each([
    ["the whole corpus as one note", long],
    ["a note with footnotes", previewCorpus.footnotes],
    ["a note with raw HTML open across blocks", previewCorpus.htmlDetails],
  ])("%s converges to the whole-document markup, through edits too", (_name, source) => {
    const engine = newEngine();
    const settle = (text: string) => {
      let rounds = 0;
      let document = engine.update(text, 5);
      while (!document.complete) {
        expect(++rounds).toBeLessThan(5000);
        document = engine.update(text, 5);
      }
      return renderToStaticMarkup(<PreviewContent document={document} readBody={() => ""} />);
    };
    expect(settle(source)).toBe(whole(source));
    const edited = `# New first heading\n\nWith a call[^late].\n\n${source}\n\n[^late]: added at the end\n`;
    expect(settle(edited)).toBe(whole(edited));
  }, 120_000);

  it("shows what is ready first and keeps the last output of blocks still waiting", () => {
    const engine = newEngine();
    let document = engine.update(long, 0);
    while (document.units.length === 0) document = engine.update(long, 0);
    expect(document.complete).toBe(false);
    while (!document.complete) document = engine.update(long, 0);
    const full = document.units.length;
    // An edit at the top: blocks below keep showing while the top is redone.
    const edited = `Intro[^x] paragraph.\n\n${long}\n\n[^x]: note\n`;
    const partial = engine.update(edited, 0);
    expect(partial.complete).toBe(false);
    expect(partial.units.length).toBeGreaterThanOrEqual(full - 2);
  });
});

describe("reuse while typing", () => {
  it("keeps the output of every block but the edited one, and their React keys", () => {
    const engine = newEngine();
    const source = Object.values(previewCorpus).join("\n\n");
    const before = engine.update(source);
    const at = source.indexOf("Paragraph.");
    const after = engine.update(source.slice(0, at) + "Edited " + source.slice(at));
    expect(after.units.map((unit) => unit.key)).toEqual(before.units.map((unit) => unit.key));
    const changed = after.units.filter((unit, i) => unit.content !== before.units[i].content);
    expect(changed).toHaveLength(1);
    expect(renderToStaticMarkup(<>{changed[0].content}</>)).toContain("Edited Paragraph.");
  });
});

import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { WikiLinkContext, type WikiLinkResolver } from "./previewContext";
import { WholeDocumentPreview } from "./testSupport/wholeDocumentPreview";

const resolver: WikiLinkResolver = { href: (inner) => (inner.startsWith("Nota") ? "sub/Nota.md#titolo" : null) };
const render = (source: string, value: WikiLinkResolver | null = resolver) =>
  renderToStaticMarkup(
    <WikiLinkContext.Provider value={value}>
      <WholeDocumentPreview source={source} />
    </WikiLinkContext.Provider>,
  );

describe("wiki links in the preview", () => {
  it.each([
    ["a note that exists links to it", "[[Nota#Titolo]]", '<a class="wiki-link" data-wiki="Nota#Titolo" href="sub/Nota.md#titolo">Nota#Titolo</a>'],
    ["its label is the text after the bar", "[[Nota|vedi qui]]", '<a class="wiki-link" data-wiki="Nota|vedi qui" href="sub/Nota.md#titolo">vedi qui</a>'],
    [
      "a note still to be made looks different and has no address",
      "[[Altra]]",
      '<a class="wiki-link wiki-link-unresolved" data-wiki="Altra" role="link" tabindex="0" title="Nota non ancora creata">Altra</a>',
    ],
    ["a Markdown link renders as before", "[x](a.md)", '<a href="a.md">x</a>'],
    ["code keeps its brackets", "`[[Nota]]`", "<code>[[Nota]]</code>"],
  ])("%s", (_why, source, expected) => {
    expect(render(source)).toContain(expected);
  });

  it("a note without wiki links renders exactly as without the vault", () => {
    const note = "# T\n\n[a](b.md) [c][d] [e]\n\n[d]: /x\n";
    expect(render(note)).toBe(render(note, null));
  });
});

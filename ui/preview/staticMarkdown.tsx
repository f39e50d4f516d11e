// A note's body rendered once, whole, to HTML text for the exported page:
// the preview's plugins without its component overrides, so headings carry
// no copy button and code blocks are plain `pre` elements.

import type { Element, Root } from "hast";
import Markdown from "react-markdown";
import type { PluggableList } from "unified";
import { visit } from "unist-util-visit";
import { rehypePlugins, remarkPlugins } from "./pipeline";

type StaticRenderer = typeof import("react-dom/server").renderToStaticMarkup;

// react-dom's server renderer is only needed once something is exported.
let renderer: Promise<StaticRenderer> | null = null;

function staticRenderer(): Promise<StaticRenderer> {
  renderer ??= import("react-dom/server").then(
    (m) => m.renderToStaticMarkup,
    (e: unknown) => {
      renderer = null;
      throw e;
    },
  );
  return renderer;
}

/**
 * In the app React never runs a script element it creates, so a note's
 * `<script>` shows nothing in the preview; written out as markup it would run
 * as soon as the page is opened. The exported page keeps it out.
 */
function rehypeDropScripts() {
  return (tree: Root) => {
    visit(tree, "element", (node: Element, index, parent) => {
      if (node.tagName !== "script" || !parent || index === undefined) return undefined;
      parent.children.splice(index, 1);
      return index;
    });
  };
}

/**
 * A wiki link in the page: a plain link to the note's file when it reaches
 * one, its text when it does not. The page knows nothing of the vault.
 */
function rehypeWikiLinks(options: { href?: (inner: string) => string | null }) {
  return (tree: Root) => {
    visit(tree, "element", (node: Element, index, parent) => {
      if (node.tagName !== "a" || typeof node.properties.dataWiki !== "string" || !parent || index === undefined) return undefined;
      const href = options.href?.(node.properties.dataWiki) ?? null;
      if (href === null) {
        parent.children.splice(index, 1, ...node.children);
        return index;
      }
      node.properties = { href };
      return undefined;
    });
  };
}

const exportRehypePlugins: PluggableList = [...rehypePlugins, rehypeDropScripts];

/**
 * The body rendered to static HTML; `wikiLinks` says where each wiki link
 * leads (see `ExportOptions`); `after` are rehype plugins run last.
 */
export async function renderStaticMarkdown(
  body: string,
  wikiLinks?: (inner: string) => string | null,
  after: PluggableList = [],
): Promise<string> {
  const render = await staticRenderer();
  return render(
    <Markdown remarkPlugins={remarkPlugins} rehypePlugins={[...exportRehypePlugins, [rehypeWikiLinks, { href: wikiLinks }], ...after]}>
      {body}
    </Markdown>,
  );
}

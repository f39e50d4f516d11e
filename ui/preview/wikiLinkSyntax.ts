// "[[Nota]]" in the Markdown parser: a text construct tried before the
// link's own "[", so a wiki link wins over a reference link of the same
// label. It renders as an `a` element without an address that names its
// target in `data-wiki`: which note it reaches depends on the vault, not on
// the text, so the page fills the address in when it shows the link.

import type { Element } from "hast";
import type { Extension as FromMarkdownExtension, CompileContext, Token as MdastToken } from "mdast-util-from-markdown";
import type { Code, Effects, Extension, State, TokenizeContext } from "micromark-util-types";
import type { Processor } from "unified";
import { isWikiInner, parseWikiLink } from "../common/wikiLinks";

declare module "micromark-util-types" {
  interface TokenTypeMap {
    wikiLink: "wikiLink";
    wikiLinkMarker: "wikiLinkMarker";
    wikiLinkValue: "wikiLinkValue";
  }
}

const LEFT = 91; // [
const RIGHT = 93; // ]

/** Class of every wiki link in the rendered tree. */
export const WIKI_CLASS = "wiki-link";

function tokenizeWikiLink(this: TokenizeContext, effects: Effects, ok: State, nok: State): State {
  let size = 0;
  const start: State = (code) => {
    if (code !== LEFT) return nok(code);
    effects.enter("wikiLink");
    effects.enter("wikiLinkMarker");
    effects.consume(code);
    return second;
  };
  const second: State = (code) => {
    if (code !== LEFT) return nok(code);
    effects.consume(code);
    effects.exit("wikiLinkMarker");
    effects.enter("wikiLinkValue");
    return inside;
  };
  const inside: State = (code: Code) => {
    // Line endings and the end of the text are negative or null codes.
    if (code === null || code < 0 || code === LEFT) return nok(code);
    if (code === RIGHT) {
      if (size === 0) return nok(code);
      effects.exit("wikiLinkValue");
      effects.enter("wikiLinkMarker");
      effects.consume(code);
      return close;
    }
    size++;
    effects.consume(code);
    return inside;
  };
  const close: State = (code) => {
    if (code !== RIGHT) return nok(code);
    effects.consume(code);
    effects.exit("wikiLinkMarker");
    effects.exit("wikiLink");
    return ok;
  };
  return start;
}

const wikiLinkSyntax: Extension = { text: { [LEFT]: { name: "wikiLink", tokenize: tokenizeWikiLink } } };

/** The rendered element of a wiki link whose inside is `inner`. */
export function wikiLinkElement(inner: string): Element {
  return {
    type: "element",
    tagName: "a",
    properties: { className: [WIKI_CLASS], dataWiki: inner },
    children: [{ type: "text", value: parseWikiLink(inner).label }],
  };
}

const wikiLinkFromMarkdown: FromMarkdownExtension = {
  enter: {
    wikiLink(this: CompileContext, token: MdastToken) {
      // A node of its own kind: the tree's other steps (autolinks, breaks)
      // look only at text and leave it alone.
      this.enter({ type: "wikiLink", value: "" } as never, token);
    },
  },
  exit: {
    wikiLinkValue(this: CompileContext, token: MdastToken) {
      const node = this.stack[this.stack.length - 1] as unknown as { value: string };
      node.value = this.sliceSerialize(token);
    },
    wikiLink(this: CompileContext, token: MdastToken) {
      const node = this.stack[this.stack.length - 1] as unknown as { value: string; data?: Record<string, unknown> };
      const element = wikiLinkElement(node.value);
      if (!isWikiInner(node.value)) {
        // All blanks: plain text after all.
        Object.assign(node, { type: "text", value: `[[${node.value}]]` });
      } else {
        node.data = { hName: element.tagName, hProperties: element.properties, hChildren: element.children };
      }
      this.exit(token);
    },
  },
};

/** Wiki links in the Markdown: a remark plugin. */
export function remarkWikiLinks(this: Processor) {
  const data = this.data() as { micromarkExtensions?: Extension[]; fromMarkdownExtensions?: FromMarkdownExtension[] };
  (data.micromarkExtensions ??= []).push(wikiLinkSyntax);
  (data.fromMarkdownExtensions ??= []).push(wikiLinkFromMarkdown);
}

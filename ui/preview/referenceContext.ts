// Link reference definitions and footnote definitions act across the whole
// note: `[x]` in one block is a link only if `[x]: …` exists somewhere. A
// block parsed on its own is therefore given, in front of its text, the
// definitions it may refer to.

import type { Definition } from "mdast";
import { normalizeIdentifier } from "micromark-util-normalize-identifier";

/** The identifier the Markdown parser derives from a raw label (the syntax tree keeps it in lower case). */
export function labelIdentifier(raw: string): string {
  return normalizeIdentifier(raw).toLowerCase();
}

export interface ReferenceCandidates {
  links: Set<string>;
  footnotes: Set<string>;
}

// Labels cannot hold unescaped brackets, so every label a block can use is
// the content of an innermost bracket pair.
const BRACKETS = /\[((?:\\[\s\S]|[^[\]\\]){1,999})\]/g;
const QUOTE_MARKERS = /\n[ \t]*(?:>[ \t]?)+/g;

/** Identifiers a block might refer to; more than it does is harmless. */
export function referenceCandidates(text: string): ReferenceCandidates {
  const links = new Set<string>();
  const footnotes = new Set<string>();
  if (!text.includes("[")) return { links, footnotes };
  for (const match of text.matchAll(BRACKETS)) {
    const labels = [match[1]];
    // A label that wraps inside a block quote carries the quote markers.
    if (match[1].includes("\n")) labels.push(match[1].replace(QUOTE_MARKERS, "\n"));
    for (const label of labels) {
      if (label.startsWith("^")) footnotes.add(labelIdentifier(label.slice(1)));
      else links.add(labelIdentifier(label));
    }
  }
  return { links, footnotes };
}

const ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/g;
const escapePunctuation = (text: string) => text.replace(ASCII_PUNCTUATION, "\\$&");

const sources = new WeakMap<object, string>();

/** Markdown source that defines the same link as `definition`. */
export function definitionSource(definition: Pick<Definition, "identifier" | "url" | "title">): string {
  let source = sources.get(definition);
  if (source === undefined) {
    const title = definition.title === null || definition.title === undefined ? "" : ` "${escapePunctuation(definition.title)}"`;
    source = `[${definition.identifier}]: <${escapePunctuation(definition.url)}>${title}\n`;
    sources.set(definition, source);
  }
  return source;
}

/** A footnote definition that only makes `[^identifier]` calls recognised. */
export function footnoteStubSource(identifier: string): string {
  return `[^${identifier}]: x\n`;
}

// Closes the footnote stubs' containers so that an indented first line of
// the block is not read as footnote content. A private-use label no note
// refers to.
export const STUB_FENCE = "[\uE000\uE001]: <>\n";

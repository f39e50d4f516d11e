// Raw HTML in a note is parsed by one HTML parser run over the whole
// document, so a tag opened in one block and closed in a later one (the
// usual `<details>` … blank line … Markdown … `</details>`) ties those blocks
// together. This is a small approximation of the HTML parser's element
// stack over the raw HTML fragments of a note: when it comes back empty at
// the end of a block, nothing raw is open across that boundary. It leans
// towards "still open" whenever the real parser could keep something alive.

const VOID = new Set([
  "area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
  "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
]);

// Elements whose content is not markup: it runs to their own end tag.
const RAW_TEXT = new Set(["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"]);

// Formatting elements survive implicit closing: the parser reopens them in
// the following content until they are closed explicitly.
const FORMATTING = new Set([
  "a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u",
]);

export interface HtmlStack {
  open: string[];
  /** Inside a raw-text element (or "plaintext", which never ends). */
  rawText: string | null;
  /** Name of the first start tag met, if any. */
  firstStartTag: string | null;
}

export const emptyHtmlStack = (): HtmlStack => ({ open: [], rawText: null, firstStartTag: null });

export const isHtmlStackEmpty = (stack: HtmlStack) => stack.open.length === 0 && stack.rawText === null;

const NAME = /[A-Za-z][^\t\n\f\r />]*/y;

/** Feeds one raw HTML fragment (an `html` node's value) into the stack. */
export function feedRawHtml(stack: HtmlStack, html: string): void {
  let i = 0;
  while (i < html.length) {
    if (stack.rawText !== null) {
      if (stack.rawText === "plaintext") return;
      const close = html.toLowerCase().indexOf(`</${stack.rawText}`, i);
      if (close < 0) return;
      i = close;
    }
    const lt = html.indexOf("<", i);
    if (lt < 0) return;
    i = lt + 1;
    const next = html[i];
    if (html.startsWith("!--", i)) {
      // An unclosed comment runs to the end of the fragment: the parser is
      // reset between fragments.
      const end = html.indexOf("-->", lt + 2);
      if (end < 0) return;
      i = end + 3;
    } else if (next === "!" || next === "?") {
      const end = html.indexOf(">", i);
      if (end < 0) return;
      i = end + 1;
    } else if (next === "/" && /[A-Za-z]/.test(html[i + 1] ?? "")) {
      NAME.lastIndex = i + 1;
      const name = NAME.exec(html)![0].toLowerCase();
      const end = tagEnd(html, NAME.lastIndex);
      if (end === null) return;
      i = end.position;
      closeElement(stack, name);
    } else if (next !== undefined && /[A-Za-z]/.test(next)) {
      NAME.lastIndex = i;
      const name = NAME.exec(html)![0].toLowerCase();
      const end = tagEnd(html, NAME.lastIndex);
      // A tag cut off by the end of its fragment is dropped by the parser.
      if (end === null) return;
      i = end.position;
      openElement(stack, name, end.selfClosing);
    }
  }
}

function openElement(stack: HtmlStack, name: string, selfClosing: boolean) {
  stack.firstStartTag ??= name;
  if (VOID.has(name)) return;
  const foreign = stack.open.includes("svg") || stack.open.includes("math");
  if (selfClosing && (foreign || name === "svg" || name === "math")) return;
  stack.open.push(name);
  if (!foreign && (RAW_TEXT.has(name) || name === "plaintext")) stack.rawText = name;
}

function closeElement(stack: HtmlStack, name: string) {
  const at = stack.open.lastIndexOf(name);
  if (at < 0) return;
  const closedAbove = stack.open.splice(at);
  // Formatting elements closed implicitly stay alive in the parser.
  const survivors = closedAbove.slice(1).filter((element) => FORMATTING.has(element));
  stack.open.push(...survivors);
  if (stack.rawText === name) stack.rawText = null;
}

/** Position after the tag's closing ">", reading attributes as the parser does. */
function tagEnd(html: string, from: number): { position: number; selfClosing: boolean } | null {
  let i = from;
  let selfClosing = false;
  const space = (c: string) => c === " " || c === "\t" || c === "\n" || c === "\f" || c === "\r";
  while (i < html.length) {
    const c = html[i];
    if (c === ">") return { position: i + 1, selfClosing };
    if (space(c)) {
      i++;
      continue;
    }
    if (c === "/") {
      selfClosing = html[i + 1] === ">";
      i++;
      continue;
    }
    selfClosing = false;
    // Attribute name (a leading "=" belongs to the name).
    i++;
    while (i < html.length && !space(html[i]) && html[i] !== "/" && html[i] !== ">" && html[i] !== "=") i++;
    while (i < html.length && space(html[i])) i++;
    if (html[i] !== "=") continue;
    i++;
    while (i < html.length && space(html[i])) i++;
    const quote = html[i];
    if (quote === '"' || quote === "'") {
      const close = html.indexOf(quote, i + 1);
      if (close < 0) return null;
      i = close + 1;
    } else {
      while (i < html.length && !space(html[i]) && html[i] !== ">") i++;
    }
  }
  return null;
}

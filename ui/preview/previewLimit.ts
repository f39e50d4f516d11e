/**
 * The longest text the live preview renders. Each round of a long update
 * pays for the whole note, so a note of many megabytes would keep the window
 * sluggish for minutes; past this length the preview stops at a block
 * boundary and says so. The note itself is untouched.
 */
export const LIVE_PREVIEW_LIMIT = 2_000_000;

/**
 * A note longer than this is previewed only where the reader is: its
 * blocks are read from the top as far as the reader has come, and shown as
 * elements only near the reader (and all of it when printed).
 */
export const WHOLE_NOTE_CHARS = 300_000;

export interface PreviewPart {
  text: string;
  truncated: boolean;
}

export function previewPart(text: string, limit = LIVE_PREVIEW_LIMIT): PreviewPart {
  if (text.length <= limit) return { text, truncated: false };
  // At a block boundary, or else at a line's end, or else anywhere but
  // between the two halves of a surrogate pair.
  const blank = text.lastIndexOf("\n\n", limit - 2);
  const lineEnd = text.lastIndexOf("\n", limit - 1);
  let cut = blank > 0 ? blank + 1 : lineEnd > 0 ? lineEnd + 1 : limit;
  if (cut === limit && /[\uD800-\uDBFF]/.test(text[cut - 1])) cut -= 1;
  return { text: text.slice(0, cut), truncated: true };
}

export const TRUNCATED_NOTICE = `Anteprima interrotta qui: la nota supera ${LIVE_PREVIEW_LIMIT.toLocaleString("it-IT")} caratteri. Il testo completo è nell'editor.`;

export const BLOCK_TRUNCATED_NOTICE =
  "Anteprima interrotta qui: il blocco che segue è troppo lungo per l'anteprima. Il testo completo è nell'editor.";

/** Why the preview stops before the end of the note, if it does. */
export type Truncation = "length" | "block" | null;

export const truncationNotice = (why: Exclude<Truncation, null>) => (why === "length" ? TRUNCATED_NOTICE : BLOCK_TRUNCATED_NOTICE);

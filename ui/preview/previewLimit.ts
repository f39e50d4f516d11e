/**
 * The longest text the live preview renders. Each round of a long update
 * pays for the whole note, so a note of many megabytes would keep the window
 * sluggish for minutes; past this length the preview stops at a block
 * boundary and says so. The note itself is untouched.
 */
export const LIVE_PREVIEW_LIMIT = 2_000_000;

export interface PreviewPart {
  text: string;
  truncated: boolean;
}

export function previewPart(text: string, limit = LIVE_PREVIEW_LIMIT): PreviewPart {
  if (text.length <= limit) return { text, truncated: false };
  const blank = text.lastIndexOf("\n\n", limit - 2);
  let cut = blank > 0 ? blank + 1 : limit;
  // Never between the two halves of a surrogate pair.
  if (blank <= 0 && /[\uD800-\uDBFF]/.test(text[cut - 1])) cut -= 1;
  return { text: text.slice(0, cut), truncated: true };
}

export const TRUNCATED_NOTICE = `Anteprima interrotta qui: la nota supera ${LIVE_PREVIEW_LIMIT.toLocaleString("it-IT")} caratteri. Il testo completo è nell'editor.`;

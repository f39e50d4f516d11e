// {{name}} placeholders, the variables of templates and of runnable notes.

// A fresh regular expression per call: a shared global one carries its
// lastIndex from one scan into the next.
export const placeholderPattern = (): RegExp => /\{\{\s*([a-zA-Z_][\w-]*)\s*\}\}/g;

/** Placeholder names in order of first occurrence, each once. */
export function extractVariables(text: string): string[] {
  const seen = new Set<string>();
  for (const match of text.matchAll(placeholderPattern())) seen.add(match[1]);
  return [...seen];
}

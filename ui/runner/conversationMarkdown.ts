// A conversation written in a note: one heading per turn, "## Utente" for
// the user's, "## Assistente" for the model's. Inserting a conversation
// writes this form; a note whose body is in this form runs as that
// conversation.

import type { Turn } from "./types";

export const USER_HEADING = "## Utente";
export const ASSISTANT_HEADING = "## Assistente";

/** The conversation as Markdown, with an empty user turn at the end for the next question. */
export function conversationMarkdown(turns: readonly Turn[]): string {
  const parts = turns.map((t) => `${t.role === "user" ? USER_HEADING : ASSISTANT_HEADING}\n\n${t.content.trim()}\n`);
  return parts.join("\n") + `\n${USER_HEADING}\n\n`;
}

/**
 * The turns of a body written in the conversation form, or null when it is
 * not one: it must open with a user heading and hold an answer. An empty
 * last user turn is the question not yet written and is left out.
 */
export function parseConversation(body: string): Turn[] | null {
  const lines = body.split(/\r?\n/);
  let i = 0;
  while (i < lines.length && lines[i].trim() === "") i++;
  if (lines[i]?.trimEnd() !== USER_HEADING) return null;
  const turns: Turn[] = [];
  let current: { role: Turn["role"]; lines: string[] } | null = null;
  let fence: string | null = null;
  const close = () => {
    if (current) turns.push({ role: current.role, content: current.lines.join("\n").trim() });
  };
  for (; i < lines.length; i++) {
    const line = lines[i];
    // A heading inside a code fence is the turn's text, not a new turn.
    const marker = /^\s{0,3}(`{3,}|~{3,})/.exec(line)?.[1];
    if (marker && (fence === null || (marker[0] === fence[0] && marker.length >= fence.length))) fence = fence === null ? marker : null;
    const heading = fence === null ? line.trimEnd() : null;
    if (heading === USER_HEADING || heading === ASSISTANT_HEADING) {
      close();
      current = { role: heading === USER_HEADING ? "user" : "assistant", lines: [] };
    } else current?.lines.push(line);
  }
  close();
  while (turns.length > 0 && turns.at(-1)!.role === "user" && turns.at(-1)!.content === "") turns.pop();
  if (turns.length < 2 || !turns.some((t) => t.role === "assistant") || turns.some((t) => t.content === "")) return null;
  return turns;
}

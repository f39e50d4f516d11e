import { describe, expect, it } from "vitest";
import { conversationMarkdown, parseConversation } from "./conversationMarkdown";
import type { Turn } from "./types";

const turns: Turn[] = [
  { role: "user", content: "Spiega la ricorsione." },
  { role: "assistant", content: "Una funzione che chiama se stessa.\n\n```md\n## Utente\n```" },
  { role: "user", content: "Un esempio?" },
  { role: "assistant", content: "fatt(n) = n * fatt(n - 1)" },
];

describe("a conversation written in a note", () => {
  it("reads back the turns it was written from, a heading inside a code fence included", () => {
    expect(parseConversation(conversationMarkdown(turns))).toEqual(turns);
  });

  it("the question written under the last heading is the next user turn", () => {
    const note = conversationMarkdown(turns) + "E in Python?\n";
    expect(parseConversation(note)).toEqual([...turns, { role: "user", content: "E in Python?" }]);
  });

  it.each([
    ["a note that does not open with a user turn", "Premessa\n\n## Utente\n\nciao\n\n## Assistente\n\nsalve\n"],
    ["a single question", "## Utente\n\nciao\n"],
    ["an empty turn in the middle", "## Utente\n\n\n## Assistente\n\nsalve\n"],
    ["an ordinary note", "# Titolo\n\nTesto."],
  ])("%s is not a conversation", (_name, body) => {
    expect(parseConversation(body)).toBeNull();
  });
});

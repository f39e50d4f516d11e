import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { promptTemplates } from "./promptTemplates";
import { extractVariables, fillTemplate } from "./templateFill";

const template = (id: string) => {
  const t = promptTemplates.find((x) => x.id === id);
  if (!t) throw new Error(`no template ${id}`);
  return t;
};

describe("built-in templates", () => {
  // Digest of each exact body, plus the variables the dialog must offer.
  it.each([
    ["tpl-claude-full", "claude", ["ruolo", "contesto", "task", "vincoli", "output"],
      "eaa0b0f4fd76bcad08b9c33c897defa8b12de4472de5aa2f58efd35a501552f8"],
    ["tpl-code-review", "review", ["linguaggio", "focus", "codice"],
      "670e3bfd4599c428acf8b9aa059e654b8cec1c97d2181efb1b88ae3972ac9d89"],
    ["tpl-refactor", "refactor", ["file", "problema", "obiettivo", "vincoli"],
      "1dd2e4ee9b114532e1a1327ee8e04f89f211c98806574a932625020824b8393e"],
    ["tpl-documentation", "doc", ["progetto", "audience", "sezioni"],
      "248b9da8824d11c6295ee6072ac88ba2ad69bcaaab3b7d72d8e2ff0c37b10929"],
    ["tpl-debugging", "debug", ["problema", "contesto", "tentativi", "errore"],
      "7b3f7845aa7c85ef7cdfc4aa054fbf06a117c8b63691c63325284dce61e59bda"],
    ["tpl-specification", "spec", ["feature", "user_stories", "acceptance"],
      "7662079568d2f4453d3c6d0420182c3baafbd31a48212f01501105cced5e3b38"],
  ])("%s: body byte-exact, category %s, variables %j", (id, category, variables, digest) => {
    const t = template(id);
    expect(createHash("sha256").update(t.body, "utf8").digest("hex")).toBe(digest);
    expect(t.category).toBe(category);
    expect(extractVariables(t.body)).toEqual(variables);
    expect(t.body.endsWith("\n")).toBe(true);
    for (const line of t.body.split("\n")) expect(line).not.toMatch(/^\s|\s$/);
  });

  it("keeps the catalogue order", () => {
    expect(promptTemplates.map((t) => t.id)).toEqual([
      "tpl-claude-full", "tpl-code-review", "tpl-refactor", "tpl-documentation", "tpl-debugging", "tpl-specification",
    ]);
  });

  it("fills the code-review language in both places, including right after the fence", () => {
    const filled = fillTemplate(template("tpl-code-review").body, { linguaggio: "rust", codice: "fn main() {}" });
    expect(filled).toContain("snippet in rust.\n");
    expect(filled).toContain("```rust\nfn main() {}\n```\n");
    expect(filled).toContain("Concentrati su: {{focus}}.");
  });

  it("inserts the full Claude template unchanged when every field is empty", () => {
    const t = template("tpl-claude-full");
    expect(fillTemplate(t.body, { ruolo: "", contesto: "", task: "", vincoli: "", output: "" })).toBe(t.body);
  });
});

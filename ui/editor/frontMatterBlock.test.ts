import { ensureSyntaxTree, LanguageDescription } from "@codemirror/language";
import { languages } from "@codemirror/language-data";
import { EditorState } from "@codemirror/state";
import { describe, expect, it, vi } from "vitest";
import { editorExtensions } from "./editorState";
import { frontMatterEnd } from "./frontMatterBlock";

function tree(doc: string) {
  const state = EditorState.create({ doc, extensions: editorExtensions() });
  return ensureSyntaxTree(state, state.doc.length, 5000)!;
}

/** Top-level blocks as name [from, to). */
function blocks(doc: string): string[] {
  const out: string[] = [];
  const cursor = tree(doc).topNode.firstChild;
  for (let node = cursor; node; node = node.nextSibling) out.push(`${node.name} ${node.from}-${node.to}`);
  return out;
}

/** The names of the innermost node at `pos` and of its parents, through mounted trees of other languages. */
function pathAt(t: ReturnType<typeof tree>, pos: number): string[] {
  const names: string[] = [];
  for (let n: { name: string; parent: unknown } | null = t.resolveInner(pos, 1); n; n = n.parent as typeof n) names.push(n.name);
  return names;
}

function namesIn(doc: string, from: number, to: number): Set<string> {
  const names = new Set<string>();
  tree(doc).iterate({ from, to, enter: (n) => void names.add(n.name) });
  return names;
}

describe("what the editor parses: front matter and fenced code", () => {
  // First: the other cases load YAML.
  it("loads a fence's language the first time a note shows one, and no other", async () => {
    const python = LanguageDescription.matchLanguageName(languages, "python")!;
    expect(languages.filter((l) => l.support !== undefined)).toEqual([]);
    tree("```python\ndef f(): pass\n```\n");
    await vi.waitFor(() => expect(python.support).toBeDefined());
    expect(languages.filter((l) => l.support !== undefined).map((l) => l.name)).toEqual(["Python"]);
  });

  it.each([
    ["ts", "const n: number = 1;", "TypeAnnotation"],
    ["javascript", "let a = [1, 2];", "ArrayExpression"],
    ["tsx", "const e = <b>x</b>;", "JSXElement"],
    ["html", "<p class=\"a\">x</p>", "Element"],
    ["css", "p { color: red; }", "RuleSet"],
  ])("parses a %s fence in the same parse: its parser is in the editor's script", (info, code, node) => {
    const doc = `Testo\n\n\`\`\`${info}\n${code}\n\`\`\`\n`;
    const t = tree(doc);
    const names = new Set<string>();
    for (let at = doc.indexOf(code); at < doc.indexOf(code) + code.length; at++) for (const name of pathAt(t, at)) names.add(name);
    expect(names).toContain(node);
    expect(languages.filter((l) => l.support !== undefined).map((l) => l.name)).toEqual(["Python"]);
  });

  it.each([
    ["a block", "---\ntitle: x\n---\n# H", 13],
    ["an empty block", "---\n\n---\n", 5],
    ["the second fence right after the first is not a closing one", "---\n---\na: b\n---", 13],
    ["a closing line with more after its dashes", "---\na: b\n--- x", 9],
    ["no closing line", "---\na: b\n", -1],
    ["an opening line with a trailing space", "--- \na: b\n---", -1],
    ["four dashes", "----\na: b\n---", -1],
    ["not at the start", "\n---\na: b\n---", -1],
  ])("finds where %s closes", (_, doc, end) => {
    expect(frontMatterEnd(doc)).toBe(end);
  });

  it("is its own block, never a setext heading over its last line", () => {
    expect(blocks("---\ntitle: Piano\ntags: [a, b]\n---\n# Titolo\n")).toEqual(["FrontMatter 0-33", "ATXHeading1 34-42"]);
    expect(namesIn("---\ntitle: Piano\n---\n", 0, 20).has("SetextHeading2")).toBe(false);
  });

  it.each([
    ["without a closing line", "---\ntitle: Piano\n"],
    ["when the dashes are a rule further down", "Testo\n\n---\ntitle: Piano\n---\n"],
  ])("leaves the dashes to Markdown %s", (_, doc) => {
    expect(blocks(doc).some((b) => b.startsWith("FrontMatter"))).toBe(false);
  });

  it("parses the block as YAML and a fence in its language once they are loaded", async () => {
    for (const name of ["yaml", "typescript"]) await LanguageDescription.matchLanguageName(languages, name)!.load();
    const doc = "---\ntags: [inizio, guida]\n---\n\n```ts\nconst n: number = 1;\n```\n";
    const t = tree(doc);
    // The innermost nodes, through the mounted YAML and TypeScript trees.
    const path = (pos: number) => pathAt(t, pos);
    expect(path(doc.indexOf("tags"))).toEqual(expect.arrayContaining(["Key", "Pair", "FrontMatter"]));
    expect(path(doc.indexOf("guida"))).toEqual(expect.arrayContaining(["Item", "FlowSequence"]));
    expect(path(doc.indexOf("const"))).toEqual(expect.arrayContaining(["VariableDeclaration", "FencedCode"]));
    expect(path(doc.indexOf("number"))).toEqual(expect.arrayContaining(["TypeAnnotation"]));
  });
});

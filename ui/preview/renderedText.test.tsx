import { createElement } from "react";
import { describe, expect, it } from "vitest";
import { childrenText, codeLanguageOf } from "./renderedText";

describe("childrenText", () => {
  it.each([
    ["a string", "plain", "plain"],
    ["a number", 42, "42"],
    ["a list", ["a", 1, ["b", null]], "a1b"],
    ["nested elements", createElement("p", null, "x ", createElement("em", null, "y"), createElement("br")), "x y"],
    ["nothing", null, ""],
    ["a boolean", true, ""],
    ["undefined", undefined, ""],
  ])("%s", (_name, node, expected) => {
    expect(childrenText(node)).toBe(expected);
  });
});

describe("codeLanguageOf", () => {
  it.each([
    ["named fence", createElement("code", { className: "hljs language-js" }), "js"],
    ["first match wins", createElement("code", { className: "language-c-sharp language-py" }), "c-sharp"],
    ["case is kept", createElement("code", { className: "language-Mermaid" }), "Mermaid"],
    ["no language class", createElement("code", { className: "hljs" }), ""],
    ["no class at all", createElement("code", null), ""],
    ["not an element", "language-js", ""],
  ])("%s", (_name, element, expected) => {
    expect(codeLanguageOf(element)).toBe(expected);
  });
});

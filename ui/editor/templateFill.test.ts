import { describe, expect, it } from "vitest";
import { extractVariables, fillTemplate } from "./templateFill";

describe("extractVariables", () => {
  it.each([
    ["names in order of first occurrence, each once", "{{b}} {{a}} {{b}} {{c}}", ["b", "a", "c"]],
    ["white space, line breaks included, around the name", "{{ a }} {{\n\tb\n}}", ["a", "b"]],
    ["underscores, digits and hyphens after the first letter", "{{_x}} {{user_stories}} {{a-1}}", ["_x", "user_stories", "a-1"]],
    ["names are case-sensitive", "{{Nome}} {{nome}}", ["Nome", "nome"]],
    ["no variables", "testo {semplice}", []],
    ["names that do not fit stay plain text", "{{1a}} {{a.b}} {{città}} {{}} {{-a}} {{a b}}", []],
    ["single braces or three braces around a fitting name", "{a} {{{b}}}", ["b"]],
  ])("%s", (_name, body, expected) => {
    expect(extractVariables(body)).toEqual(expected);
  });

  it("gives the same answer when called again on the same body", () => {
    const body = "{{x}} {{y}}";
    expect(extractVariables(body)).toEqual(["x", "y"]);
    expect(extractVariables(body)).toEqual(["x", "y"]);
  });
});

describe("fillTemplate", () => {
  it.each([
    ["every occurrence gets the same value", "{{a}}-{{a}}", { a: "X" }, "X-X"],
    ["values are used as typed, no trimming", "[{{a}}]", { a: "  x \n" }, "[  x \n]"],
    ["a value of three spaces counts as filled", "[{{a}}]", { a: "   " }, "[   ]"],
    ["dollar sequences are literal", "{{a}} {{b}} {{c}}", { a: "$&", b: "$1", c: "$$ $` $'" }, "$& $1 $$ $` $'"],
    ["a value holding another variable is not filled again", "{{a}} {{b}}", { a: "{{b}}", b: "B" }, "{{b}} B"],
    ["an empty value leaves the variable", "x {{a}} y", { a: "" }, "x {{a}} y"],
    ["a missing value leaves the variable", "x {{a}} y", {}, "x {{a}} y"],
    ["an unfilled variable with inner spaces comes out compact", "{{  a\n}}", {}, "{{a}}"],
    ["a filled variable with inner spaces is replaced whole", "<{{ a }}>", { a: "v" }, "<v>"],
    ["text that is not a variable is copied unchanged", "{{1a}} {a} {{a.b}}", { "1a": "x" }, "{{1a}} {a} {{a.b}}"],
    ["names that match Object members are not values", "{{constructor}} {{toString}}", {}, "{{constructor}} {{toString}}"],
    ["case decides which value a name takes", "{{A}} {{a}}", { a: "low" }, "{{A}} low"],
  ])("%s", (_name, body, values, expected) => {
    expect(fillTemplate(body, values)).toBe(expected);
  });
});

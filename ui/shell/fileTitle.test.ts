import { describe, expect, it } from "vitest";
import { fileTitle } from "./fileTitle";

describe("fileTitle", () => {
  it.each([
    [null, null],
    ["/home/u/vault/Idea.md", "Idea"],
    ["C:\\vault\\Idea.md", "Idea"],
    ["C:\\vault/mixed\\Idea.md", "Idea"],
    ["/vault/readme.markdown", "readme.markdown"],
    ["/vault/todo.txt", "todo.txt"],
    ["/vault/Plan.MD", "Plan.MD"],
    ["/vault/archive.md.md", "archive.md"],
    ["/vault/.md", null],
    ["/vault/", null],
    ["", null],
  ])("%s → %s", (path, title) => {
    expect(fileTitle(path)).toBe(title);
  });
});

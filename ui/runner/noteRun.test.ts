import { describe, expect, it } from "vitest";
import { emptyVariableMessage, fillVariables, firstEmptyVariable, pickValues, readNoteRun } from "./noteRun";
import type { RunnerSettings } from "./types";

const defaults: RunnerSettings = { model: "claude-sonnet-4-6", maxTokens: 4096, temperature: 1, systemPrompt: "Predefinito" };

describe("a note's own run settings", () => {
  it("a note without front matter is its own prompt, settings untouched", () => {
    const text = "Spiega {{tema}}.\n---\nnon è front matter\n---\n";
    const run = readNoteRun(text, defaults);
    expect(run).toEqual({ body: text, settings: defaults, fromNote: [], variables: ["tema"], error: null });
  });

  it("front matter keys override the defaults and the block is not part of the prompt", () => {
    const text = '---\ntitle: Prova\nmodel: claude-opus-4-7\ntemperature: 0.2\nmax_tokens: 512\nsystem: "Sei un revisore."\n---\nCiao {{nome}}';
    const run = readNoteRun(text, defaults);
    expect(run.body).toBe("Ciao {{nome}}");
    expect(run.settings).toEqual({ model: "claude-opus-4-7", maxTokens: 512, temperature: 0.2, systemPrompt: "Sei un revisore." });
    expect(run.fromNote).toEqual(["model", "temperature", "max_tokens", "system"]);
    expect(run.error).toBeNull();
  });

  it.each([
    ["temperature: 1.5", "`temperature`"],
    ["temperature: -0.1", "`temperature`"],
    ["temperature: calda", "`temperature`"],
    ["max_tokens: 0", "`max_tokens`"],
    ["max_tokens: 2.5", "`max_tokens`"],
    ["max_tokens: 99999999999", "`max_tokens`"],
    ["model: due parole", "`model`"],
  ])("an invalid value (%s) is an error naming its key", (line, key) => {
    const run = readNoteRun(`---\n${line}\n---\nCorpo`, defaults);
    expect(run.error).toContain(key);
    expect(run.settings).toEqual(defaults);
    expect(run.fromNote).toEqual([]);
  });

  it.each([
    ["temperature: 0", { temperature: 0 }],
    ["temperature: 1", { temperature: 1 }],
    ["temperature: .7", { temperature: 0.7 }],
    ["max_tokens: 1", { maxTokens: 1 }],
    ["system:", { systemPrompt: "" }],
  ])("the edges of the ranges are valid (%s)", (line, expected) => {
    const run = readNoteRun(`---\n${line}\n---\nCorpo`, defaults);
    expect(run.error).toBeNull();
    expect(run.settings).toEqual({ ...defaults, ...expected });
  });

  it("keys it does not know are ignored, whatever their value", () => {
    const run = readNoteRun("---\nautore: Ada\ntemperatura: 9\n---\nCorpo", defaults);
    expect(run).toMatchObject({ body: "Corpo", settings: defaults, fromNote: [], error: null });
  });
});

describe("variables at run time", () => {
  it("fills every placeholder literally and leaves the ones without a value", () => {
    const body = "{{a}} e {{ b }} e {{a}} e {{c}}";
    expect(fillVariables(body, { a: "$&1", b: "{{c}}" })).toBe("$&1 e {{c}} e $&1 e {{c}}");
  });

  it("names the first empty variable in order of appearance", () => {
    expect(firstEmptyVariable(["uno", "due", "tre"], { uno: "x", due: "  \n", tre: "" })).toBe("due");
    expect(firstEmptyVariable(["uno"], { uno: "x" })).toBeNull();
    expect(firstEmptyVariable(["constructor"], {})).toBe("constructor");
    expect(emptyVariableMessage("due")).toContain("«due»");
  });

  it("keeps the values of the note's variables only, a __proto__ one too", () => {
    const picked = pickValues(["__proto__", "b"], { b: "2", extra: "x", ["__proto__"]: "1" });
    expect(Object.keys(picked)).toEqual(["__proto__", "b"]);
    expect(JSON.parse(JSON.stringify(picked))).toEqual(JSON.parse('{"__proto__":"1","b":"2"}'));
  });
});

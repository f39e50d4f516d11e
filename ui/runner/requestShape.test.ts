import { describe, expect, it } from "vitest";
import { cachedContent, settingsProblem, splitCacheMarker, thinkingOption } from "./requestShape";
import { promptOptions } from "./runController";
import type { RunnerSettings } from "./types";

const base: RunnerSettings = { model: "claude-opus-4-7", maxTokens: 4096, temperature: 1, systemPrompt: "Sii breve" };

describe("reasoning in the form each model takes", () => {
  it.each([
    ["claude-opus-4-7", "high", { type: "adaptive", effort: "high" }],
    ["claude-sonnet-4-6", "low", { type: "adaptive", effort: "low" }],
    ["claude-haiku-4-5-20251001", "medium", { type: "budget", budgetTokens: 4096 }],
    ["claude-opus-4-7", "off", undefined],
  ] as const)("%s at %s", (model, thinking, expected) => {
    expect(thinkingOption({ ...base, model, thinking })).toEqual(expected);
  });

  it.each([
    [{ thinking: "high", temperature: 0.2 }, "temperatura deve essere 1"],
    [{ model: "claude-haiku-4-5-20251001", thinking: "medium", maxTokens: 4096 }, "deve superare il budget"],
    [{ thinking: "off", temperature: 0.2 }, null],
    [{ model: "claude-haiku-4-5-20251001", thinking: "low", maxTokens: 2048 }, null],
  ] as const)("settings the model refuses are caught before the request (%#)", (over, problem) => {
    const found = settingsProblem({ ...base, ...over });
    if (problem === null) expect(found).toBeNull();
    else expect(found).toContain(problem);
  });

  it("a plain run's options are what they always were", () => {
    expect(promptOptions(base)).toEqual({ system: "Sii breve", maxTokens: 4096, temperature: 1 });
    expect(promptOptions({ ...base, thinking: "low", promptCache: true })).toEqual({
      system: "Sii breve",
      maxTokens: 4096,
      temperature: 1,
      thinking: { type: "adaptive", effort: "low" },
      cacheSystem: true,
    });
  });
});

describe("the note's stable part for the prompt cache", () => {
  it.each([
    ["no marker: all of it", "Contesto\nDomanda", "Contesto\nDomanda", 16],
    ["a marker line ends it and is not sent", "Contesto lungo\n<!-- cache -->\nDomanda", "Contesto lungo\nDomanda", 15],
    ["a marker on the first line caches nothing", "<!-- cache -->\nDomanda", "Domanda", 0],
  ])("%s", (_name, text, prompt, stableEnd) => {
    expect(splitCacheMarker(text)).toEqual({ prompt, stableEnd });
  });

  it("marks the stable part and sends the rest after it", () => {
    expect(cachedContent("Contesto\nDomanda", 9)).toEqual([{ text: "Contesto\n", cache: true }, { text: "Domanda" }]);
    expect(cachedContent("Tutto", 5)).toEqual([{ text: "Tutto", cache: true }]);
    expect(cachedContent("Domanda", 0)).toBe("Domanda");
  });
});

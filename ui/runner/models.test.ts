import { describe, expect, it } from "vitest";
import { defaultModelId, providerCatalogue } from "./catalogue";
import { computeCost, findModel, formatCost, modelDisplayName, modelOptionText } from "./models";

describe("model catalogue", () => {
  it("lists the Anthropic models in the order the settings show them", () => {
    expect(providerCatalogue.map((p) => p.id)).toEqual(["anthropic"]);
    expect(providerCatalogue[0].models.map((m) => m.id)).toEqual([
      "claude-opus-4-7",
      "claude-sonnet-4-6",
      "claude-haiku-4-5-20251001",
    ]);
    expect(findModel(defaultModelId)?.name).toBe("Claude Sonnet 4.6");
  });

  it.each([
    ["claude-opus-4-7", "Claude Opus 4.7"],
    ["claude-haiku-4-5-20251001", "Claude Haiku 4.5"],
    ["claude-3-old", undefined],
    ["Claude-Sonnet-4-6", undefined],
    ["", undefined],
  ])("findModel(%j) finds %j by exact id", (id, name) => {
    expect(findModel(id)?.name).toBe(name);
  });

  it.each([
    ["claude-sonnet-4-6", "Claude Sonnet 4.6"],
    ["claude-3-old", "claude-3-old"],
  ])("a model is shown by its name, or by its raw id when unknown (%s)", (id, shown) => {
    expect(modelDisplayName(id)).toBe(shown);
  });

  it("writes prices in their shortest decimal form in the option text", () => {
    const haiku = findModel("claude-haiku-4-5-20251001")!;
    expect(modelOptionText(haiku)).toBe("Claude Haiku 4.5 — $0.8/M in · $4/M out");
    expect(modelOptionText(findModel("claude-opus-4-7")!)).toBe("Claude Opus 4.7 — $15/M in · $75/M out");
  });
});

describe("execution cost", () => {
  it.each([
    ["claude-sonnet-4-6", 1200, 350, 0.00885, "$0.0089"],
    ["claude-opus-4-7", 1_000_000, 0, 15, "$15.000"],
    ["claude-haiku-4-5-20251001", 10_000, 20_000, 0.088, "$0.0880"],
    ["claude-opus-4-7", 0, 0, 0, "$0.00"],
    ["not-in-catalogue", 123_456, 78_901, 0, "$0.00"],
  ])("%s with %i in / %i out costs %f, shown %s", (model, input, output, dollars, shown) => {
    expect(computeCost(model, input, output)).toBeCloseTo(dollars, 12);
    expect(formatCost(computeCost(model, input, output))).toBe(shown);
  });

  it.each([
    [0, "$0.00"],
    [1, "$1.000"],
    [0.00001, "$0.0000"],
    [0.00005, "$0.0001"],
    [0.99996, "$1.0000"],
    [0.5, "$0.5000"],
    [1.0005, "$1.001"],
    [2.675, "$2.675"],
    [9.9995, "$10.000"],
    [1234.5678, "$1234.568"],
    [1e-7, "$0.0000"],
  ])("formatCost(%f) is %s", (dollars, shown) => {
    expect(formatCost(dollars)).toBe(shown);
  });
});

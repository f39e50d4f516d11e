import { describe, expect, it } from "vitest";
import { ACCOUNT_MODELS_TTL_MS, isStale, modelChoices, readAccountModels } from "./accountModels";
import { costText } from "./models";

describe("the account's models", () => {
  const account = {
    fetchedAt: 1000,
    models: [
      { id: "claude-sonnet-4-6", name: "Claude Sonnet 4.6" },
      { id: "claude-nuovo-9", name: "Claude Nuovo 9" },
      { id: "claude-opus-4-7", name: "Claude Opus 4.7" },
    ],
  };

  it("offers what the account lists, the catalogue's known ones first with their prices", () => {
    expect(modelChoices(account, "claude-sonnet-4-6").map((c) => [c.id, c.text])).toEqual([
      ["claude-opus-4-7", "Claude Opus 4.7 — $15/M in · $75/M out"],
      ["claude-sonnet-4-6", "Claude Sonnet 4.6 — $3/M in · $15/M out"],
      ["claude-nuovo-9", "Claude Nuovo 9 — prezzo non noto"],
    ]);
  });

  it("keeps the chosen model offered though the list lacks it, and uses the catalogue without a list", () => {
    expect(modelChoices(account, "claude-haiku-4-5-20251001").at(-1)).toMatchObject({ id: "claude-haiku-4-5-20251001", known: true });
    expect(modelChoices(null, "claude-opus-4-7").map((c) => c.id)).toEqual(["claude-opus-4-7", "claude-sonnet-4-6", "claude-haiku-4-5-20251001"]);
  });

  it("a model without a known price costs 'prezzo non noto', not $0.00", () => {
    expect(costText("claude-nuovo-9", { inputTokens: 1000, outputTokens: 10 })).toBe("prezzo non noto");
    expect(costText("claude-opus-4-7", { inputTokens: 1_000_000, outputTokens: 0, cacheReadInputTokens: 1_000_000, cacheCreationInputTokens: 1_000_000 })).toBe(
      "$35.250",
    );
  });

  it.each([
    [null, 5000, true],
    [account, 1000 + ACCOUNT_MODELS_TTL_MS - 1, false],
    [account, 1000 + ACCOUNT_MODELS_TTL_MS, true],
    [account, 500, true],
  ])("a list fetched a day ago or more is asked again (%#)", (stored, now, stale) => {
    expect(isStale(stored, now)).toBe(stale);
  });

  it("reads only a usable stored list", () => {
    expect(readAccountModels({ fetchedAt: 1, models: [{ id: "" }, { id: "x", name: "X" }] })).toEqual({ fetchedAt: 1, models: [{ id: "x", name: "X" }] });
    expect(readAccountModels({ fetchedAt: "1", models: [] })).toBeNull();
    expect(readAccountModels(null)).toBeNull();
  });
});

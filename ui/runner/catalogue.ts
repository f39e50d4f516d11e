/**
 * Providers and their models, in the order the settings dialog lists them.
 * Prices in US dollars per million tokens (cache writes and reads too).
 * `thinking` is the form of reasoning the model takes: adaptive with an
 * effort, or a token budget.
 */
export const providerCatalogue = [
  {
    id: "anthropic",
    name: "Anthropic",
    models: [
      {
        id: "claude-opus-4-7",
        name: "Claude Opus 4.7",
        contextWindow: 200000,
        thinking: "adaptive",
        pricing: { inputPerM: 15, outputPerM: 75, cacheWritePerM: 18.75, cacheReadPerM: 1.5 },
      },
      {
        id: "claude-sonnet-4-6",
        name: "Claude Sonnet 4.6",
        contextWindow: 200000,
        thinking: "adaptive",
        pricing: { inputPerM: 3, outputPerM: 15, cacheWritePerM: 3.75, cacheReadPerM: 0.3 },
      },
      {
        id: "claude-haiku-4-5-20251001",
        name: "Claude Haiku 4.5",
        contextWindow: 200000,
        thinking: "budget",
        pricing: { inputPerM: 0.8, outputPerM: 4, cacheWritePerM: 1, cacheReadPerM: 0.08 },
      },
    ],
  },
] as const;

export const defaultModelId = "claude-sonnet-4-6";

export type Provider = (typeof providerCatalogue)[number];
export type Model = Provider["models"][number];

import { providerCatalogue, type Model } from "./catalogue";
import type { ProviderDirectory } from "./providers";

export function findModel(modelId: string): Model | undefined {
  for (const provider of providerCatalogue) {
    for (const model of provider.models) if (model.id === modelId) return model;
  }
  return undefined;
}

/** The catalogue's display name, a user provider's model with its provider, or the raw identifier. */
export function modelDisplayName(modelId: string, directory?: ProviderDirectory): string {
  return findModel(modelId)?.name ?? directory?.displayName(modelId) ?? modelId;
}

/** Estimated dollars for one execution; 0 for a model without a price. */
export function computeCost(modelId: string, inputTokens: number, outputTokens: number): number {
  const model = findModel(modelId);
  if (!model) return 0;
  return (inputTokens / 1_000_000) * model.pricing.inputPerM + (outputTokens / 1_000_000) * model.pricing.outputPerM;
}

export function formatCost(dollars: number): string {
  if (dollars === 0) return "$0.00";
  return "$" + roundDecimal(dollars, Math.abs(dollars) < 1 ? 4 : 3);
}

/** Option text of a model in the settings' drop-down list. */
export function modelOptionText(model: Model): string {
  return `${model.name} — $${model.pricing.inputPerM}/M in · $${model.pricing.outputPerM}/M out`;
}

/**
 * Rounds half away from zero on the number's shortest decimal form, so
 * 0.00885 becomes 0.0089 (toFixed works on the binary value and gives 0.0088).
 */
export function roundDecimal(value: number, digits: number): string {
  if (!Number.isFinite(value)) return String(value);
  const negative = value < 0;
  const [intPart, fracPart] = plainDecimal(Math.abs(value));
  const scaled = (intPart + fracPart.padEnd(digits + 1, "0").slice(0, digits)).replace(/^0+(?=\d)/, "");
  const roundUp = fracPart.length > digits && fracPart.charCodeAt(digits) >= 53; // "5"
  let digitsText = roundUp ? incrementDigits(scaled) : scaled;
  digitsText = digitsText.padStart(digits + 1, "0");
  const whole = digitsText.slice(0, digitsText.length - digits);
  const frac = digitsText.slice(digitsText.length - digits);
  const text = digits > 0 ? `${whole}.${frac}` : whole;
  return negative && /[1-9]/.test(text) ? "-" + text : text;
}

/** The shortest decimal form split into integer and fraction digits, without exponent. */
function plainDecimal(value: number): [string, string] {
  const text = String(value);
  const match = /^(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(text);
  if (!match) return [text, ""];
  const digits = match[1] + (match[2] ?? "");
  const point = match[1].length + Number(match[3] ?? 0);
  if (point <= 0) return ["0", "0".repeat(-point) + digits];
  if (point >= digits.length) return [digits + "0".repeat(point - digits.length), ""];
  return [digits.slice(0, point), digits.slice(point)];
}

function incrementDigits(digits: string): string {
  const out = digits.split("");
  for (let i = out.length - 1; i >= 0; i--) {
    if (out[i] === "9") {
      out[i] = "0";
    } else {
      out[i] = String(Number(out[i]) + 1);
      return out.join("");
    }
  }
  return "1" + out.join("");
}

export const UNKNOWN_PRICE_TEXT = "prezzo non noto";

/** The tokens a run is billed for. */
export interface Usage {
  inputTokens: number;
  outputTokens: number;
  cacheCreationInputTokens?: number;
  cacheReadInputTokens?: number;
}

/** Dollars for a run's usage, cache writes and reads included; null for a model without a known price. */
export function usageCost(modelId: string, usage: Usage): number | null {
  const model = findModel(modelId);
  if (!model) return null;
  const p = model.pricing;
  return (
    (usage.inputTokens * p.inputPerM +
      usage.outputTokens * p.outputPerM +
      (usage.cacheCreationInputTokens ?? 0) * p.cacheWritePerM +
      (usage.cacheReadInputTokens ?? 0) * p.cacheReadPerM) /
    1_000_000
  );
}

export const LOCAL_COST_TEXT = "$0.00 · locale";

/** A cost as the runner shows it: dollars, or "prezzo non noto" rather than a wrong $0.00; a local server's runs are free. */
export function costText(modelId: string, usage: Usage, directory?: ProviderDirectory): string {
  if (directory?.isLocal(modelId)) return LOCAL_COST_TEXT;
  const cost = usageCost(modelId, usage);
  return cost === null ? UNKNOWN_PRICE_TEXT : formatCost(cost);
}

/** The form of reasoning a model takes; a model the catalogue does not know is taken as a recent one. */
export function thinkingForm(modelId: string): "adaptive" | "budget" {
  return findModel(modelId)?.thinking ?? "adaptive";
}

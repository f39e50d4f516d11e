// What a run's settings ask of the provider beyond the plain request: the
// reasoning in the form the model takes, the prompt cache, and the settings
// a model refuses, caught before any request.

import { thinkingForm } from "./models";
import type { MessageContent, PromptMessage, PromptOptions, RunnerSettings, ThinkingLevel, Turn } from "./types";

/** Reasoning tokens of each level, for models that take a budget. */
export const THINKING_BUDGETS = { low: 1024, medium: 4096, high: 16384 } as const satisfies Record<Exclude<ThinkingLevel, "off">, number>;

export const THINKING_LEVELS: readonly { id: ThinkingLevel; label: string }[] = [
  { id: "off", label: "Spento" },
  { id: "low", label: "Basso" },
  { id: "medium", label: "Medio" },
  { id: "high", label: "Alto" },
];

export function isThinkingLevel(value: string): value is ThinkingLevel {
  return THINKING_LEVELS.some((l) => l.id === value);
}

/** The thinking option of a run, or undefined when it is off. */
export function thinkingOption(settings: RunnerSettings): PromptOptions["thinking"] {
  const level = settings.thinking ?? "off";
  if (level === "off") return undefined;
  return thinkingForm(settings.model) === "adaptive" ? { type: "adaptive", effort: level } : { type: "budget", budgetTokens: THINKING_BUDGETS[level] };
}

/** Why the provider would refuse these settings, in Italian, or null. */
export function settingsProblem(settings: RunnerSettings): string | null {
  const thinking = thinkingOption(settings);
  if (!thinking) return null;
  if (settings.temperature !== 1)
    return `Con il ragionamento attivo la temperatura deve essere 1 (ora è ${settings.temperature}): cambiala o spegni il ragionamento.`;
  if (thinking.type === "budget" && thinking.budgetTokens >= settings.maxTokens)
    return `Con il ragionamento, max_tokens (${settings.maxTokens}) deve superare il budget di ragionamento (${thinking.budgetTokens} token).`;
  return null;
}

/** A line that ends the note's stable part, the one the prompt cache keeps. */
export const CACHE_MARKER = "<!-- cache -->";

/** The prompt without the marker line, and where its stable part ends (the whole prompt without a marker). */
export function splitCacheMarker(prompt: string): { prompt: string; stableEnd: number } {
  const lines = prompt.split("\n");
  const at = lines.findIndex((line) => line.trim() === CACHE_MARKER);
  if (at < 0) return { prompt, stableEnd: prompt.length };
  const stable = at === 0 ? "" : lines.slice(0, at).join("\n") + "\n";
  const rest = lines.slice(at + 1).join("\n");
  return { prompt: stable + rest, stableEnd: stable.length };
}

/** The first message of a cached run: its stable part marked for the cache, the rest after it. */
export function cachedContent(prompt: string, stableEnd: number): MessageContent {
  const stable = prompt.slice(0, stableEnd);
  const rest = prompt.slice(stableEnd);
  if (stable === "") return prompt;
  return rest === "" ? [{ text: stable, cache: true }] : [{ text: stable, cache: true }, { text: rest }];
}

/** The text of a message's content, parts joined. */
export function contentText(content: MessageContent): string {
  return typeof content === "string" ? content : content.map((p) => p.text).join("");
}

/** The messages of a single prompt when its settings ask for the cache; null when the plain prompt goes as it is. */
export function cachedMessages(settings: RunnerSettings, prompt: string, stableEnd: number): PromptMessage[] | null {
  if (settings.promptCache !== true) return null;
  return [{ role: "user", content: cachedContent(prompt, stableEnd) }];
}

/** A conversation's turns as the provider takes them; a final assistant turn may not end in blanks. */
export function turnsAsMessages(turns: readonly Turn[]): PromptMessage[] {
  return turns.map((t, i) => ({ role: t.role, content: i === turns.length - 1 && t.role === "assistant" ? t.content.trimEnd() : t.content }));
}

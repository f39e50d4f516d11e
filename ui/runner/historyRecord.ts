// What a history entry keeps of a run. The history lives in local storage,
// which the web view caps for the whole app: a prompt is kept up to a
// limit, so that fifty entries leave room for everything else.

import type { ExecutionRecord, RecordedSettings, RunnerSettings, Turn } from "./types";

export const HISTORY_PROMPT_LIMIT = 4000;

/** The details of what was run, beside the fields every entry has. */
export interface RunDescription {
  notePath: string | null;
  settings: RunnerSettings;
  variables: Record<string, string>;
  group?: ExecutionRecord["group"];
}

export function recordedSettings(settings: RunnerSettings): RecordedSettings {
  return { maxTokens: settings.maxTokens, temperature: settings.temperature, system: settings.systemPrompt };
}

/** The prompt as the history keeps it: cut at the limit, with a mark when cut. */
export function keptPrompt(prompt: string): Pick<ExecutionRecord, "prompt" | "promptCut"> {
  if (prompt.length <= HISTORY_PROMPT_LIMIT) return { prompt };
  // Never half a surrogate pair.
  let end = HISTORY_PROMPT_LIMIT;
  const code = prompt.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end--;
  return { prompt: prompt.slice(0, end), promptCut: true };
}

/** A conversation's turns as the history keeps them: each question cut at the limit, answers whole like `response`. */
export function keptTurns(turns: readonly Turn[]): { turns: Turn[]; cut: boolean } {
  let cut = false;
  const kept = turns.map((t) => {
    if (t.role !== "user") return t;
    const k = keptPrompt(t.content);
    if (k.promptCut) cut = true;
    return { role: t.role, content: k.prompt };
  });
  return { turns: kept, cut };
}

/** The extra fields of an entry that says what was run. */
export function describedFields(description: RunDescription): Partial<ExecutionRecord> {
  const fields: Partial<ExecutionRecord> = {
    notePath: description.notePath,
    settings: recordedSettings(description.settings),
    variables: description.variables,
  };
  if (description.group) fields.group = description.group;
  return fields;
}

export const CUT_PROMPT_MESSAGE = "Impossibile ripetere: il prompt di questa esecuzione era troppo lungo ed è stato salvato solo in parte.";

/** The settings an entry was run with, or null for an entry older than them. */
export function settingsOfRecord(record: ExecutionRecord): RunnerSettings | null {
  const s = record.settings;
  if (!s || typeof s.maxTokens !== "number" || typeof s.temperature !== "number") return null;
  return { model: record.model, maxTokens: s.maxTokens, temperature: s.temperature, systemPrompt: typeof s.system === "string" ? s.system : "" };
}

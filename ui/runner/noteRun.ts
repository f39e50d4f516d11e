// What a note says about its own run: front matter keys that override the
// run settings, and the {{variables}} left in its body. The front matter is
// never sent; the prompt is the body with the variables filled in.

import { parseFrontMatter } from "../common/frontMatter";
import { extractVariables, placeholderPattern } from "../common/placeholders";
import { parseConversation } from "./conversationMarkdown";
import { cachedMessages, isThinkingLevel, settingsProblem, splitCacheMarker, turnsAsMessages } from "./requestShape";
import type { PromptMessage, RunnerSettings, Turn } from "./types";

/** Front matter keys a note may set, and the setting each one overrides. */
export const NOTE_SETTING_KEYS = {
  model: "model",
  max_tokens: "maxTokens",
  temperature: "temperature",
  system: "systemPrompt",
  thinking: "thinking",
} as const satisfies Record<string, keyof RunnerSettings>;

export type NoteSettingKey = keyof typeof NOTE_SETTING_KEYS;

export type VariableValues = Readonly<Record<string, string>>;

export interface NoteRun {
  /** The note without its front matter: the prompt before its variables are filled. */
  body: string;
  /** The defaults with the note's own keys applied. */
  settings: RunnerSettings;
  /** The front matter keys that set a value, in the order the note has them. */
  fromNote: NoteSettingKey[];
  /** Placeholder names in order of first appearance. */
  variables: string[];
  /** Why the note cannot run as it stands (an invalid key's value), or null. */
  error: string | null;
}

const MAX_TOKENS_LIMIT = 2 ** 32 - 1;
const MODEL_ID = /^[A-Za-z0-9][\w.:/@-]*$/;

function isSettingKey(key: string): key is NoteSettingKey {
  return Object.hasOwn(NOTE_SETTING_KEYS, key);
}

/** Reads the note's run: its body, its settings over `defaults`, its variables. */
export function readNoteRun(text: string, defaults: RunnerSettings): NoteRun {
  const { data, body } = parseFrontMatter(text);
  const settings: RunnerSettings = { ...defaults };
  const fromNote: NoteSettingKey[] = [];
  let error: string | null = null;
  for (const [key, value] of data ?? []) {
    if (!isSettingKey(key) || fromNote.includes(key)) continue;
    const problem = applySetting(settings, key, value);
    if (problem !== null) {
      error ??= problem;
      continue;
    }
    fromNote.push(key);
  }
  return { body, settings, fromNote, variables: extractVariables(body), error };
}

function applySetting(settings: RunnerSettings, key: NoteSettingKey, raw: string): string | null {
  const value = raw.trim();
  switch (key) {
    case "model":
      if (!MODEL_ID.test(value)) return `Front matter: il valore di \`model\` non è un identificativo di modello valido («${raw}»).`;
      settings.model = value;
      return null;
    case "max_tokens": {
      const n = /^\d+$/.test(value) ? Number(value) : NaN;
      if (!Number.isSafeInteger(n) || n < 1 || n > MAX_TOKENS_LIMIT)
        return `Front matter: \`max_tokens\` deve essere un intero positivo («${raw}»).`;
      settings.maxTokens = n;
      return null;
    }
    case "temperature": {
      const n = /^[+]?(\d+(\.\d*)?|\.\d+)$/.test(value) ? Number(value) : NaN;
      if (!(n >= 0 && n <= 1)) return `Front matter: \`temperature\` deve essere un numero tra 0 e 1 («${raw}»).`;
      settings.temperature = n;
      return null;
    }
    case "system":
      settings.systemPrompt = raw;
      return null;
    case "thinking": {
      const level = value.toLowerCase();
      if (!isThinkingLevel(level)) return `Front matter: \`thinking\` deve essere off, low, medium o high («${raw}»).`;
      settings.thinking = level;
      return null;
    }
  }
}

/** The first variable without a value, or null when every one has one. */
export function firstEmptyVariable(variables: readonly string[], values: VariableValues): string | null {
  for (const name of variables) {
    const value = Object.hasOwn(values, name) ? values[name] : "";
    if (value.trim() === "") return name;
  }
  return null;
}

export function emptyVariableMessage(name: string): string {
  return `La variabile «${name}» è vuota: scrivi un valore in «Variabili» prima di eseguire.`;
}

/** The body with each placeholder replaced by its value, taken literally. */
export function fillVariables(body: string, values: VariableValues): string {
  return body.replace(placeholderPattern(), (match, name: string) => (Object.hasOwn(values, name) ? values[name] : match));
}

/** The values of `variables` only, in their order: what a history entry keeps. */
export function pickValues(variables: readonly string[], values: VariableValues): Record<string, string> {
  // fromEntries makes own properties, so a variable called __proto__ is one too.
  return Object.fromEntries(variables.map((name) => [name, Object.hasOwn(values, name) ? values[name] : ""]));
}

export const EMPTY_BODY_MESSAGE = "Niente da eseguire: la nota ha solo il front matter.";

export interface PreparedNoteRun {
  prompt: string;
  settings: RunnerSettings;
  variables: Record<string, string>;
  /** What goes as `messages` instead of the plain prompt (a conversation, the prompt cache's parts), or null. */
  messages: PromptMessage[] | null;
  /** The conversation the note is written as, or null. */
  turns: Turn[] | null;
}

/**
 * What running the note sends: the body with the values filled in and the
 * note's settings, or why it cannot run. A note without front matter or
 * placeholders sends its text as it is.
 */
export function prepareNoteRun(text: string, defaults: RunnerSettings, values: VariableValues): PreparedNoteRun | { error: string } {
  const run = readNoteRun(text, defaults);
  if (run.error !== null) return { error: run.error };
  if (run.body.trim() === "") return { error: EMPTY_BODY_MESSAGE };
  return fillNoteRun(run, values);
}

/** The prompt of an already read note with `values` filled in, or the empty variable that stops it. */
export function fillNoteRun(run: NoteRun, values: VariableValues): PreparedNoteRun | { error: string } {
  const empty = firstEmptyVariable(run.variables, values);
  if (empty !== null) return { error: emptyVariableMessage(empty) };
  const problem = settingsProblem(run.settings);
  if (problem !== null) return { error: problem };
  const { prompt, stableEnd } = splitCacheMarker(fillVariables(run.body, values));
  const variables = pickValues(run.variables, values);
  const turns = parseConversation(prompt);
  if (turns) return { prompt, settings: run.settings, variables, messages: turnsAsMessages(turns), turns };
  return { prompt, settings: run.settings, variables, messages: cachedMessages(run.settings, prompt, stableEnd), turns: null };
}

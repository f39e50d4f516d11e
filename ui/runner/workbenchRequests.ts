// The requests of a test-case run and of a comparison, built from the note
// as it is when the user starts them.

import { slotLabel, slotSettings, type CompareSlot } from "./compareSlots";
import { EMPTY_BODY_MESSAGE, fillNoteRun, readNoteRun, type NoteRun, type VariableValues } from "./noteRun";
import type { TestCase } from "./noteRunData";
import { settingsProblem } from "./requestShape";
import type { RunRequest } from "./runStore";
import type { RunnerSettings } from "./types";

export type Requests = { requests: RunRequest[] } | { error: string };

function readRunnable(text: string, defaults: RunnerSettings): { run: NoteRun } | { error: string } {
  const run = readNoteRun(text, defaults);
  if (run.error !== null) return { error: run.error };
  if (run.body.trim() === "") return { error: EMPTY_BODY_MESSAGE };
  return { run };
}

/** One request per case, in the table's order; the first case that cannot run stops them all. */
export function caseRequests(text: string, defaults: RunnerSettings, notePath: string | null, cases: readonly TestCase[]): Requests {
  const readable = readRunnable(text, defaults);
  if ("error" in readable) return readable;
  const { run } = readable;
  const requests: RunRequest[] = [];
  for (const [i, testCase] of cases.entries()) {
    const filled = fillNoteRun(run, testCase.values);
    if ("error" in filled) return { error: `Caso ${i + 1}: ${filled.error}` };
    requests.push({ label: `Caso ${i + 1}`, ...filled, notePath, caseId: testCase.id });
  }
  if (requests.length === 0) return { error: "Nessun caso da eseguire: aggiungi una riga in «Casi di prova»." };
  return { requests };
}

/** One request per slot, the note's variables filled from its values. */
export function compareRequests(
  text: string,
  defaults: RunnerSettings,
  notePath: string | null,
  values: VariableValues,
  slots: readonly CompareSlot[],
): Requests {
  const readable = readRunnable(text, defaults);
  if ("error" in readable) return readable;
  const { run } = readable;
  const filled = fillNoteRun(run, values);
  if ("error" in filled) return filled;
  const requests: RunRequest[] = [];
  for (const slot of slots) {
    const settings = slotSettings(filled.settings, slot);
    const problem = settingsProblem(settings);
    if (problem !== null) return { error: `${slotLabel(slot, slots)}: ${problem}` };
    requests.push({ label: slotLabel(slot, slots), prompt: filled.prompt, settings, variables: filled.variables, notePath, messages: filled.messages });
  }
  return { requests };
}

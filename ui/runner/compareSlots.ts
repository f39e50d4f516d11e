// The models of a comparison: up to three slots, each a model of the
// catalogue and a temperature; the same model twice counts as two.

import { providerCatalogue } from "./catalogue";
import { modelDisplayName } from "./models";
import type { RunnerSettings } from "./types";

export const MAX_COMPARE_SLOTS = 3;

export interface CompareSlot {
  model: string;
  temperature: number;
}

export const catalogueModelIds: readonly string[] = providerCatalogue.flatMap((p) => p.models.map((m) => m.id));

/** Two slots to start from: the note's model and the next one of the catalogue. */
export function initialSlots(settings: RunnerSettings): CompareSlot[] {
  const other = catalogueModelIds.find((id) => id !== settings.model) ?? settings.model;
  return [
    { model: settings.model, temperature: settings.temperature },
    { model: other, temperature: settings.temperature },
  ];
}

/** The settings one slot runs with: the note's, with the slot's model and temperature. */
export function slotSettings(settings: RunnerSettings, slot: CompareSlot): RunnerSettings {
  return { ...settings, model: slot.model, temperature: slot.temperature };
}

/** A column's name; the temperature says which is which when a model appears twice. */
export function slotLabel(slot: CompareSlot, slots: readonly CompareSlot[]): string {
  const twice = slots.filter((s) => s.model === slot.model).length > 1;
  return twice ? `${modelDisplayName(slot.model)} · temperatura ${slot.temperature}` : modelDisplayName(slot.model);
}

/** Digits grouped by three with full stops, as Italian writes them (2.000, 12.345). */
export function formatItalianInteger(n: number): string {
  const digits = String(Math.trunc(Math.abs(n)));
  const grouped = digits.replace(/\B(?=(\d{3})+$)/g, ".");
  return n < 0 ? "-" + grouped : grouped;
}

/** Local time as HH:MM:SS. */
export function formatClock(ms: number): string {
  const d = new Date(ms);
  return [d.getHours(), d.getMinutes(), d.getSeconds()].map((v) => String(v).padStart(2, "0")).join(":");
}

export interface SaveState {
  label: string;
  dotClass: string;
}

export function saveState(
  filePath: string | null,
  hasUnsaved: boolean,
  savedAt: number | null,
  saveError: string | null = null,
): SaveState {
  // Stays until a save succeeds: the user must not believe the note is on disk.
  if (filePath !== null && saveError !== null)
    return { label: `Salvataggio non riuscito: ${saveError}`, dotClass: "size-1.5 rounded-full bg-red-500" };
  if (filePath === null) return { label: "nessun file", dotClass: "size-1.5 rounded-full bg-zinc-500" };
  if (hasUnsaved) return { label: "modifiche non salvate", dotClass: "size-1.5 rounded-full bg-amber-500" };
  if (savedAt !== null) return { label: "salvato " + formatClock(savedAt), dotClass: "size-1.5 rounded-full bg-emerald-500" };
  return { label: "pronto", dotClass: "size-1.5 rounded-full bg-emerald-500" };
}

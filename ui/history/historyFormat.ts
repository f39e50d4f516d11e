import type { HistoryVersion } from "../bridge/history";

const REASONS: Record<string, string> = {
  session: "Primo salvataggio della sessione",
  save: "Salvataggio",
  replace: "Prima di una sostituzione del testo",
  reload: "Prima di ricaricare dal disco",
  restore: "Prima di un ripristino",
  delete: "Prima dell'eliminazione",
};

export function reasonLabel(reason: string): string {
  return REASONS[reason] ?? "Versione";
}

const number = new Intl.NumberFormat("it-IT");

export function charCount(n: number): string {
  return `${number.format(n)} ${n === 1 ? "carattere" : "caratteri"}`;
}

/** How a version's length differs from the one before it (older), in characters. */
export function lengthChange(version: HistoryVersion, older: HistoryVersion | undefined): string {
  if (!older) return "prima versione";
  const d = version.chars - older.chars;
  if (d === 0) return "stessa lunghezza";
  return `${d > 0 ? "+" : "−"}${charCount(Math.abs(d))}`;
}

const two = (n: number) => String(n).padStart(2, "0");
const MONTHS = ["gen", "feb", "mar", "apr", "mag", "giu", "lug", "ago", "set", "ott", "nov", "dic"];

/** "oggi 14:05:09", "ieri 09:12:00", "3 giu 14:05" or "3 giu 2023 14:05" (local time). */
export function versionTime(at: number, now: number): string {
  const d = new Date(at);
  const clock = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const startOfToday = new Date(now);
  startOfToday.setHours(0, 0, 0, 0);
  const dayMs = 24 * 3600 * 1000;
  if (at >= startOfToday.getTime()) return `oggi ${clock}:${two(d.getSeconds())}`;
  if (at >= startOfToday.getTime() - dayMs) return `ieri ${clock}:${two(d.getSeconds())}`;
  const year = d.getFullYear() === new Date(now).getFullYear() ? "" : ` ${d.getFullYear()}`;
  return `${d.getDate()} ${MONTHS[d.getMonth()]}${year} ${clock}`;
}

/** Characters added and removed by a list of changes between two texts. */
export function changeCounts(changes: readonly { fromA: number; toA: number; fromB: number; toB: number }[]): {
  added: number;
  removed: number;
} {
  let added = 0;
  let removed = 0;
  for (const c of changes) {
    added += c.toB - c.fromB;
    removed += c.toA - c.fromA;
  }
  return { added, removed };
}

/** "+12 −3 caratteri", "nessuna differenza". */
export function changeSummary({ added, removed }: { added: number; removed: number }): string {
  if (added === 0 && removed === 0) return "nessuna differenza";
  return `+${number.format(added)} −${number.format(removed)} caratteri`;
}

/**
 * Where a deleted note comes back: its own path when free, else beside it
 * as "name (ripristinata).md", "name (ripristinata 2).md", …
 */
export async function restoredPath(path: string, exists: (path: string) => Promise<boolean>): Promise<string> {
  if (!(await exists(path))) return path;
  const slash = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  const dot = path.lastIndexOf(".");
  const cut = dot > slash + 1 ? dot : path.length;
  for (let i = 1; ; i++) {
    const candidate = `${path.slice(0, cut)} (ripristinata${i === 1 ? "" : ` ${i}`})${path.slice(cut)}`;
    if (!(await exists(candidate))) return candidate;
  }
}

/** The path as seen from the vault: "idee/piano.md". */
export function vaultRelative(path: string, vaultPath: string | null): string {
  if (vaultPath === null) return path;
  const root = vaultPath.replace(/[\\/]+$/, "");
  return path.startsWith(root) && /[\\/]/.test(path.charAt(root.length)) ? path.slice(root.length + 1) : path;
}

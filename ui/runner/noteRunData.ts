// Per note, what the runner keeps beside it (never inside it): the values of
// its variables and its test cases. Keyed by the note's path; a rename or a
// move of the note, or of a folder above it, carries them along.

export interface TestCase {
  id: string;
  values: Record<string, string>;
}

export interface NoteRunData {
  values: Record<string, string>;
  cases: TestCase[];
}

export type NoteRunTable = Record<string, NoteRunData>;

export interface NoteRunStorage {
  read(): NoteRunTable;
  write(table: NoteRunTable): void;
}

export const EMPTY_NOTE_RUN: NoteRunData = Object.freeze({ values: {}, cases: [] }) as NoteRunData;

/** The path of `path` once `from` (a note or a folder) has become `to`; null when it is not under `from`. */
export function pathAfterMove(path: string, from: string, to: string): string | null {
  if (path === from) return to;
  if (path.startsWith(from.endsWith("/") ? from : from + "/")) return to + path.slice(from.length);
  return null;
}

/** A small store of every note's runner data; subscribers hear of every change. */
export class NoteRunStore {
  private table: NoteRunTable;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly storage: NoteRunStorage) {
    this.table = sanitize(storage.read());
    // What could not be read is dropped from storage too.
    storage.write(this.table);
  }

  get(path: string | null): NoteRunData {
    if (path === null) return EMPTY_NOTE_RUN;
    return Object.hasOwn(this.table, path) ? this.table[path] : EMPTY_NOTE_RUN;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  setValue(path: string, name: string, value: string): void {
    const data = this.get(path);
    this.put(path, { ...data, values: { ...data.values, [name]: value } });
  }

  setCases(path: string, cases: TestCase[]): void {
    this.put(path, { ...this.get(path), cases });
  }

  /** Carries the data of `from` (a note, or every note of a folder) to `to`. */
  move(from: string, to: string): void {
    let changed = false;
    const next: NoteRunTable = {};
    for (const [path, data] of Object.entries(this.table)) {
      const moved = pathAfterMove(path, from, to);
      if (moved !== null) changed = true;
      next[moved ?? path] = data;
    }
    if (!changed) return;
    this.table = next;
    this.commit();
  }

  private put(path: string, data: NoteRunData): void {
    this.table = { ...this.table, [path]: data };
    this.commit();
  }

  private commit(): void {
    this.storage.write(this.table);
    for (const listener of [...this.listeners]) listener();
  }
}

/** What a stored table holds that the store can use; anything else is dropped. */
function sanitize(raw: unknown): NoteRunTable {
  const out: NoteRunTable = {};
  if (typeof raw !== "object" || raw === null) return out;
  for (const [path, data] of Object.entries(raw as Record<string, unknown>)) {
    if (typeof data !== "object" || data === null) continue;
    const { values, cases } = data as { values?: unknown; cases?: unknown };
    out[path] = {
      values: stringRecord(values),
      cases: Array.isArray(cases)
        ? cases.flatMap((c: unknown) =>
            typeof c === "object" && c !== null && typeof (c as TestCase).id === "string"
              ? [{ id: (c as TestCase).id, values: stringRecord((c as TestCase).values) }]
              : [],
          )
        : [],
    };
  }
  return out;
}

function stringRecord(raw: unknown): Record<string, string> {
  if (typeof raw !== "object" || raw === null) return {};
  return Object.fromEntries(Object.entries(raw).filter((e): e is [string, string] => typeof e[1] === "string"));
}


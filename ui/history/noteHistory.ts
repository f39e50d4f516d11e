import type { ChangeSet, Text } from "@codemirror/state";
import type { SnapshotReason } from "../bridge/history";

/** The host's side of the history, as the controller uses it. */
export interface HistoryHost {
  saved(path: string): Promise<unknown>;
  snapshot(path: string, text: string, reason: SnapshotReason): Promise<unknown>;
  moved(from: string, to: string): Promise<unknown>;
  keep(path: string): Promise<unknown>;
  deleted(path: string): Promise<unknown>;
}

/** What the controller watches: the editor's document store. */
export interface WatchedDocument {
  readonly doc: Text;
  readonly version: number;
  readonly generation: number;
  changesSince(version: number, generation: number): ChangeSet | null;
  subscribe(listener: () => void): () => void;
}

/** True when `changes` took away every character of a non-empty text at once. */
export function replacesWhole(changes: ChangeSet): boolean {
  if (changes.length === 0) return false;
  let whole = false;
  changes.iterChangedRanges((fromA, toA) => {
    if (fromA === 0 && toA === changes.length) whole = true;
  });
  return whole;
}

/**
 * Tells the host what the history needs: each save (it decides whether a
 * version is due), and the text that is about to go whenever something
 * other than typing replaces a note's content. Requests reach the host in
 * the order made; failures are logged, never shown: the history must not
 * stand in the way of writing or deleting.
 */
export class NoteHistory {
  constructor(
    private readonly host: HistoryHost,
    private readonly log: (message: string, error: unknown) => void = console.error,
  ) {}

  saved(path: string): void {
    this.host.saved(path).catch((e) => this.log("Cronologia non aggiornata:", e));
  }

  /** Keeps `text` of the note at `path` before it is replaced; settles once the host has it. */
  beforeReplace(path: string, text: string, reason: SnapshotReason): Promise<void> {
    return this.host.snapshot(path, text, reason).then(
      () => undefined,
      (e) => this.log("Versione non salvata nella cronologia:", e),
    );
  }

  moved(from: string, to: string): void {
    this.host.moved(from, to).catch((e) => this.log("Cronologia non spostata:", e));
  }

  /** Runs `remove`, which deletes `path`, with the notes there kept first and marked deleted after. */
  async aroundDelete(path: string, remove: () => Promise<void>): Promise<void> {
    await this.host.keep(path).catch((e) => this.log("Cronologia non aggiornata:", e));
    await remove();
    this.deleted(path);
  }

  deleted(path: string): void {
    this.host.deleted(path).catch((e) => this.log("Cronologia non aggiornata:", e));
  }

  /**
   * Watches `store` for edits that replace the whole text at once (the
   * runner's "Sostituisci doc", a restore, a template over everything) and
   * keeps the text before each, for the note `pathOf` names then. Another
   * note taking the store's place is not such an edit.
   */
  follow(store: WatchedDocument, pathOf: () => string | null): () => void {
    let seen = { doc: store.doc, version: store.version, generation: store.generation };
    return store.subscribe(() => {
      const before = seen;
      seen = { doc: store.doc, version: store.version, generation: store.generation };
      if (before.generation !== seen.generation || before.doc.length === 0) return;
      const changes = store.changesSince(before.version, before.generation);
      if (!changes || !replacesWhole(changes)) return;
      const path = pathOf();
      if (path !== null) void this.beforeReplace(path, before.doc.toString(), "replace");
    });
  }
}

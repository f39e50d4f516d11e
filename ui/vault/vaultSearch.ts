import type { SearchEvent, SearchLine, SearchRequest } from "../bridge/vault";

export interface NoteResult {
  path: string;
  lines: SearchLine[];
  truncated: boolean;
}

export interface SearchState {
  status: "idle" | "searching" | "done" | "error";
  notes: NoteResult[];
  lineCount: number;
  error: string | null;
  /** More matched than is listed (the host's caps). */
  truncated: boolean;
  /** Lines a regular expression gave up on (too long or too costly). */
  skippedLines: number;
}

export const IDLE_SEARCH: SearchState = { status: "idle", notes: [], lineCount: 0, error: null, truncated: false, skippedLines: 0 };

export interface SearchOptions {
  matchCase: boolean;
  regex: boolean;
}

/** The host's side of a search, passed in so the controller runs without a host in tests. */
export interface SearchHost {
  start(request: SearchRequest): Promise<void>;
  cancel(searchId: string): Promise<void>;
  listen(event: string, handler: (e: SearchEvent) => void): Promise<() => void>;
  newId(): string;
}

/**
 * One search at a time across the vault: results arrive per note while the
 * host reads; a new query stops the last search, and whatever it still
 * sends is dropped. `onChange` gets the state at most once per `flushMs`.
 */
export class VaultSearchController {
  private id: string | null = null;
  private unlisten: (() => void) | null = null;
  private state: SearchState = IDLE_SEARCH;
  private flushTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    private readonly host: SearchHost,
    private readonly onChange: (state: SearchState) => void,
    private readonly flushMs = 30,
  ) {}

  async run(root: string, query: string, options: SearchOptions, openNotes: { path: string; text: string }[]): Promise<void> {
    this.stop();
    if (query === "") return;
    const id = this.host.newId();
    this.id = id;
    this.set({ ...IDLE_SEARCH, status: "searching" }, true);
    let unlisten: () => void;
    try {
      unlisten = await this.host.listen(`vault_search:${id}`, (e) => this.onEvent(id, e));
    } catch (e) {
      if (this.id === id) this.set({ ...IDLE_SEARCH, status: "error", error: String(e) }, true);
      return;
    }
    if (this.id !== id) return unlisten();
    this.unlisten = unlisten;
    try {
      await this.host.start({ searchId: id, root, query, matchCase: options.matchCase, regex: options.regex, openNotes });
    } catch (e) {
      if (this.id !== id) return;
      this.release();
      this.set({ ...IDLE_SEARCH, status: "error", error: typeof e === "string" ? e : e instanceof Error ? e.message : String(e) }, true);
    }
  }

  /**
   * The query is about to change: the running search stops now, and the
   * results on screen count as stale until the next run replaces them.
   */
  pending(): void {
    if (this.state.status === "idle") return;
    const id = this.id;
    this.release();
    this.id = null;
    if (id !== null && this.state.status === "searching") this.host.cancel(id).catch(() => {});
    this.set({ ...this.state, status: "searching" }, true);
  }

  /** Stops the running search and clears the results. */
  stop(): void {
    const id = this.id;
    this.release();
    if (id !== null) {
      this.id = null;
      if (this.state.status === "searching") this.host.cancel(id).catch(() => {});
    }
    this.set(IDLE_SEARCH, true);
  }

  private onEvent(id: string, e: SearchEvent): void {
    if (id !== this.id) return;
    if (e.kind === "note") {
      const notes = [...this.state.notes, { path: e.path, lines: e.lines, truncated: e.truncated }];
      this.set({ ...this.state, notes, lineCount: this.state.lineCount + e.lines.length }, false);
    } else if (e.kind === "done") {
      this.release();
      this.set({ ...this.state, status: "done", truncated: e.truncated, skippedLines: e.skippedLines }, true);
    } else {
      this.release();
      this.set({ ...this.state, status: "error", error: e.message }, true);
    }
  }

  private release(): void {
    this.unlisten?.();
    this.unlisten = null;
  }

  private set(state: SearchState, now: boolean): void {
    this.state = state;
    if (now) {
      if (this.flushTimer !== null) clearTimeout(this.flushTimer);
      this.flushTimer = null;
      this.onChange(state);
    } else if (this.flushTimer === null) {
      // The first note shows at once; a burst of notes after it is batched.
      this.onChange(state);
      this.flushTimer = setTimeout(() => {
        this.flushTimer = null;
        this.onChange(this.state);
      }, this.flushMs);
    }
  }
}

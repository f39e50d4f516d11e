export type WriteNote<S> = (path: string, snapshot: S) => Promise<void>;

export interface NoteWriterHooks<S> {
  /** A write of `snapshot` to `path` reached the disk. */
  saved(path: string, snapshot: S): void;
  /** A timed save failed; nobody else is waiting for it. */
  autosaveFailed(error: unknown): void;
}

/**
 * Writes notes one at a time, in the order asked, so a slow early write can
 * never land after a later one. Holds at most one timed save, which reads
 * what it writes only when it fires.
 */
export class NoteWriter<S = string> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private queue: Promise<void> = Promise.resolve();

  constructor(
    private readonly write: WriteNote<S>,
    private readonly hooks: NoteWriterHooks<S>,
    private readonly delayMs = 1000,
  ) {}

  /** (Re)arms the timed save; `read` is called when it fires. */
  schedule(path: string, read: () => S): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.enqueue(path, read()).catch((e) => this.hooks.autosaveFailed(e));
    }, this.delayMs);
  }

  /** Whether a timed save is waiting to fire. */
  get scheduled(): boolean {
    return this.timer !== null;
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Writes at once, replacing any timed save; settles when this write is done. */
  saveNow(path: string, snapshot: S): Promise<void> {
    this.cancel();
    return this.enqueue(path, snapshot);
  }

  /** Settles when every write asked for so far has finished. */
  idle(): Promise<void> {
    return this.queue;
  }

  private enqueue(path: string, snapshot: S): Promise<void> {
    const done = this.queue.then(() => this.write(path, snapshot)).then(() => {
      this.hooks.saved(path, snapshot);
    });
    this.queue = done.catch(() => {});
    return done;
  }
}

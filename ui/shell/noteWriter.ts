export type WriteNote = (path: string, text: string) => Promise<void>;

export interface NoteWriterHooks {
  /** A write of `text` to `path` reached the disk. */
  saved(path: string, text: string): void;
  /** A timed save failed; nobody else is waiting for it. */
  autosaveFailed(error: unknown): void;
}

/**
 * Writes notes one at a time, in the order asked, so a slow early write can
 * never land after a later one. Holds at most one timed save.
 */
export class NoteWriter {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private queue: Promise<void> = Promise.resolve();

  constructor(
    private readonly write: WriteNote,
    private readonly hooks: NoteWriterHooks,
    private readonly delayMs = 1000,
  ) {}

  /** (Re)arms the timed save; only the last text asked for is written. */
  schedule(path: string, text: string): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.enqueue(path, text).catch((e) => this.hooks.autosaveFailed(e));
    }, this.delayMs);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Writes at once, replacing any timed save; settles when this write is done. */
  saveNow(path: string, text: string): Promise<void> {
    this.cancel();
    return this.enqueue(path, text);
  }

  /** Settles when every write asked for so far has finished. */
  idle(): Promise<void> {
    return this.queue;
  }

  private enqueue(path: string, text: string): Promise<void> {
    const done = this.queue.then(() => this.write(path, text)).then(() => {
      this.hooks.saved(path, text);
    });
    this.queue = done.catch(() => {});
    return done;
  }
}

// Diagram drawings by source text. A drawing outlives the block that asked
// for it, so a block that the preview mounts again, or a second block with
// the same source, shows it at once instead of drawing again. Drawings are
// made one at a time, in the order asked for; one that nobody waits for any
// more by the time its turn comes (its block was edited or removed) is
// skipped, so quick edits never leave a backlog of stale drawings.

export type DiagramResult = { svg: string } | { error: string };

export interface DiagramRequest {
  result: Promise<DiagramResult>;
  /** The caller no longer needs the drawing; a drawing already under way still completes. */
  cancel: () => void;
}

interface Job {
  code: string;
  waiters: number;
  resolve: (result: DiagramResult) => void;
  result: Promise<DiagramResult>;
}

/** The failure's message when it is an error, otherwise its text form. */
export function failureMessage(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export class DiagramQueue {
  private readonly done = new Map<string, DiagramResult>();
  private readonly waiting = new Map<string, Job>();
  private readonly queue: Job[] = [];
  private running = false;

  constructor(
    private readonly draw: (code: string) => Promise<string>,
    private readonly capacity = 100,
  ) {}

  /** The finished drawing (or failure) for `code`, if there is one. */
  peek(code: string): DiagramResult | undefined {
    return this.done.get(code);
  }

  request(code: string): DiagramRequest {
    const hit = this.done.get(code);
    if (hit) {
      // Most recently used last: the oldest drawing is the first to go.
      this.done.delete(code);
      this.done.set(code, hit);
      return { result: Promise.resolve(hit), cancel: () => {} };
    }
    let job = this.waiting.get(code);
    if (!job) {
      let resolve!: (result: DiagramResult) => void;
      const result = new Promise<DiagramResult>((r) => (resolve = r));
      job = { code, waiters: 0, resolve, result };
      this.waiting.set(code, job);
      this.queue.push(job);
    }
    const theJob = job;
    theJob.waiters += 1;
    let cancelled = false;
    void this.pump();
    return {
      result: theJob.result,
      cancel: () => {
        if (cancelled) return;
        cancelled = true;
        theJob.waiters -= 1;
      },
    };
  }

  private async pump(): Promise<void> {
    if (this.running) return;
    this.running = true;
    try {
      for (let job = this.queue.shift(); job; job = this.queue.shift()) {
        if (job.waiters === 0) {
          this.waiting.delete(job.code);
          continue;
        }
        let result: DiagramResult;
        try {
          result = { svg: await this.draw(job.code) };
        } catch (e) {
          result = { error: failureMessage(e) };
        }
        this.waiting.delete(job.code);
        this.remember(job.code, result);
        job.resolve(result);
      }
    } finally {
      this.running = false;
    }
  }

  private remember(code: string, result: DiagramResult): void {
    this.done.set(code, result);
    while (this.done.size > this.capacity) {
      const oldest = this.done.keys().next().value as string;
      this.done.delete(oldest);
    }
  }
}

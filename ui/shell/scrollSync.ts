import { scrollQuietly, scrolledQuietly, type LinePane } from "../common/scrollLines";

// A jump to a heading scrolls both panes on its own (the preview smoothly);
// they are left alone until neither has moved for this long.
const JUMP_SETTLE_MS = 200;
// While the reader works one pane (this soon after a wheel turn or a key),
// the other pane moving on its own is the layout's doing, not the reader's.
const WORKING_MS = 600;

export interface SyncClock {
  now(): number;
  frame(run: () => void): number;
  cancelFrame(id: number): void;
  after(run: () => void, ms: number): ReturnType<typeof setTimeout>;
  cancel(id: ReturnType<typeof setTimeout>): void;
}

const browserClock: SyncClock = {
  now: () => performance.now(),
  frame: (run) => requestAnimationFrame(run),
  cancelFrame: (id) => cancelAnimationFrame(id),
  after: (run, ms) => setTimeout(run, ms),
  cancel: (id) => clearTimeout(id),
};

const INPUT_EVENTS = ["wheel", "pointerdown", "touchstart", "keydown"] as const;

/**
 * Keeps two panes that show the same note at the same line: the one the
 * reader moves leads, the other follows once a frame. Nothing flows back:
 * the follower's scroll events that the sync caused are known as such, and
 * those it did not cause while the reader works the leader (a block taking
 * its real size, a clamp at the end) only make it follow again. A pane
 * whose content is laid out anew follows again too.
 */
export class ScrollSync {
  private leader: LinePane | null = null;
  /** The pane the reader last gave input to, and when; null before any. */
  private touched: { pane: LinePane; at: number } | null = null;
  private pending: number | null = null;
  /** Neither pane follows the other (a jump is under way), until `settle` runs out and nothing is awaited. */
  private held = false;
  private settle: ReturnType<typeof setTimeout> | null = null;
  private awaited: Promise<unknown> | null = null;
  private readonly undo: (() => void)[] = [];

  constructor(
    private readonly panes: readonly [LinePane, LinePane],
    private readonly clock: SyncClock = browserClock,
  ) {
    for (const pane of panes) {
      const onScroll = () => this.scrolled(pane);
      const onInput = () => this.input(pane);
      pane.scroller.addEventListener("scroll", onScroll, { passive: true });
      for (const type of INPUT_EVENTS) pane.inputTarget.addEventListener(type, onInput, { capture: true, passive: true });
      this.undo.push(() => {
        pane.scroller.removeEventListener("scroll", onScroll);
        for (const type of INPUT_EVENTS) pane.inputTarget.removeEventListener(type, onInput, { capture: true });
      });
    }
    if (typeof ResizeObserver !== "undefined") {
      const observer = new ResizeObserver(() => this.relaid());
      for (const pane of panes) observer.observe(pane.content);
      this.undo.push(() => observer.disconnect());
    }
  }

  /** Makes `pane` the leader and brings the other to it: on start, and when another note is opened. */
  lead(pane: LinePane): void {
    this.touched = null;
    this.leader = pane;
    this.endHold();
    this.request();
  }

  /**
   * Both panes are being sent somewhere on their own (a heading of the
   * outline): neither follows the other until `until` (the preview has the
   * heading) is over and both have been still for a moment, or the reader
   * takes over.
   */
  holdStill(until?: Promise<unknown>): void {
    this.leader = null;
    if (this.pending !== null) this.clock.cancelFrame(this.pending);
    this.pending = null;
    this.awaited = until ?? null;
    until?.then(() => {
      if (this.awaited !== until) return;
      this.awaited = null;
      if (this.held) this.restartHold();
    });
    this.restartHold();
  }

  dispose(): void {
    for (const undo of this.undo) undo();
    if (this.pending !== null) this.clock.cancelFrame(this.pending);
    this.endHold();
  }

  private input(pane: LinePane) {
    this.touched = { pane, at: this.clock.now() };
    this.leader = pane;
    this.endHold();
  }

  private scrolled(pane: LinePane) {
    if (scrolledQuietly(pane.scroller)) return;
    if (this.held) {
      this.restartHold();
      return;
    }
    // The reader works the other pane: this one moved under it, and follows again.
    const working = this.touched !== null && this.clock.now() - this.touched.at < WORKING_MS;
    if (working && this.touched!.pane !== pane && this.leader === this.touched!.pane) {
      this.request();
      return;
    }
    this.leader = pane;
    this.request();
  }

  private relaid() {
    if (!this.held) this.request();
  }

  private request() {
    if (this.pending !== null || this.leader === null) return;
    this.pending = this.clock.frame(() => {
      this.pending = null;
      this.follow();
    });
  }

  private follow() {
    const leader = this.leader;
    if (!leader) return;
    const follower = leader === this.panes[0] ? this.panes[1] : this.panes[0];
    const from = leader.scroller;
    const to = follower.scroller;
    let target: number | null;
    // The ends meet the ends, whatever the lines there.
    if (from.scrollTop <= 0) target = 0;
    else if (from.scrollTop + from.clientHeight >= from.scrollHeight - 1) target = to.scrollHeight - to.clientHeight;
    else {
      const line = leader.lineAtTop();
      target = line === null ? null : follower.offsetOfLine(line);
    }
    if (target === null || Math.abs(to.scrollTop - target) < 1) return;
    scrollQuietly(to, target);
  }

  private restartHold() {
    this.held = true;
    if (this.settle !== null) this.clock.cancel(this.settle);
    this.settle = this.clock.after(() => {
      this.settle = null;
      if (this.awaited === null) this.held = false;
    }, JUMP_SETTLE_MS);
  }

  private endHold() {
    if (this.settle !== null) this.clock.cancel(this.settle);
    this.settle = null;
    this.held = false;
    this.awaited = null;
  }
}

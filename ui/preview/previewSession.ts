import type { Root } from "hast";
import type { ReactNode } from "react";
import { flushSync } from "react-dom";
import { parseFrontMatter } from "./frontMatter";
import { HeadingElements } from "./headingElements";
import { markStartup } from "../common/startupMarks";
import { hastToReact } from "./hastToReact";
import type { OutlineHeading } from "./outline";
import { blockComponents } from "./previewComponents";
import type { HeadingSlots } from "./previewContext";
import { WHOLE_NOTE_CHARS } from "./previewLimit";
import { REPLAY_MAX_CHARS } from "./previewReplay";
import type { HeadingLocation, PreviewUpdate, TextEdit, ToWorker, UnitMessage } from "./previewProtocol";
import type { PreviewTransport } from "./previewTransport";
import { sameData, sameFrame, sameSlots, type CommitHooks, type PreviewFrame, type SourceLines, type UnitView } from "./previewFrame";

export type { CommitHooks, PreviewFrame, SourceLines, UnitView } from "./previewFrame";

/** The document as the preview follows it: its text on demand, and its changes. */
export interface TextFeed {
  /** The text's length, known without joining it. */
  readonly length: number;
  readonly version: number;
  readonly generation: number;
  text(): string;
  /** The changes since `version`, or null when they are not known (then the whole text is sent). */
  changesSince(
    version: number,
    generation: number,
  ): { iterChanges(f: (fromA: number, toA: number, fromB: number, toB: number, inserted: { toString(): string }) => void): void } | null;
  subscribe(listener: () => void): () => void;
}

const NO_SLOTS: HeadingSlots = [];
const NO_LINES: readonly number[] = [];
const EMPTY: UnitView = { content: null, shown: false, slots: NO_SLOTS, newline: false, lines: 1, elementLines: NO_LINES };

// Turning trees into elements happens after a frame has been painted, this
// long at a time, so a key pressed meanwhile waits at most this much.
const SLICE_MS = 8;
// When the reader comes near the part of a long note not read yet, it is
// read this far past the point the reader's surroundings reach, so that
// scrolling on asks again only now and then.
const READ_AHEAD_CHARS = 20_000;

type Schedule = (run: () => void) => void;

const afterNextPaint: Schedule = (run) => requestAnimationFrame(() => setTimeout(run, 0));

/**
 * The page's side of the live preview. It feeds the worker the document's
 * edits and turns the worker's answers into what the preview shows: the
 * frame (which blocks, in which order) and each block's elements, made only
 * for blocks the worker reports as changed, a slice of time at a time after
 * a frame, so typing never waits for it. On a long note only the blocks
 * near the reader are turned into elements; the others stand in as empty
 * boxes of about their size until the reader comes near. Components
 * subscribe to the frame, to one block each, or to the outline.
 */
export class PreviewSession {
  readonly headings = new HeadingElements();
  private order: UnitMessage[] = [];
  private byKey = new Map<string, UnitMessage>();
  private views = new Map<string, UnitView>();
  private contents = new Map<number, ReactNode>();
  private trees = new Map<number, Root>();
  private elementLines = new Map<number, readonly number[]>();
  /** How many units show each block. */
  private blockUses = new Map<number, number>();
  /** Blocks and keys taken out since the last flush: whatever of them is no longer in use is let go of then. */
  private dropped: { blocks: number[]; keys: string[] } = { blocks: [], keys: [] };
  /** Keys whose view is not up to date with their block, in the order they came. */
  private pending = new Set<string>();
  /** Keys shown as blocks: they stay shown while they exist. */
  private shown = new Set<string>();
  /** Keys the reader is near, not shown yet. */
  private wanted = new Set<string>();
  private everything = false;
  /** Whether the note is short enough to be shown whole. */
  private wholeNote = true;
  private frame: PreviewFrame = { keys: [], frontMatter: null, complete: false, truncated: null, unreadLines: 0, unreadAboveLines: 0, bodyLine: 0 };
  /** Counts the commits of new blocks or frames: what `sourceLines` was worked out for. */
  private commits = 0;
  private lines: { commit: number; value: SourceLines } | null = null;
  private locating = new Map<number, (offset: number | null) => void>();
  private lastRequest = 0;
  private readonly chosenListeners = new Set<(id: string) => void>();
  /** The end of a long note not read yet, in the text's offsets. */
  private unread: PreviewUpdate["rest"] = null;
  /** Whether the start of the body is not read yet. */
  private unreadAbove = false;
  /** How far the worker has been asked to read. */
  private askedThrough = 0;
  /** A heading asked for while its part of the note was not read yet. */
  private revealing: string | null = null;
  private nextFrame: PreviewFrame | null = null;
  private outline: OutlineHeading[] = [];
  private flushing = false;
  private workerComplete = false;
  private received = false;
  private hooks: CommitHooks | null = null;
  private sent: { version: number; generation: number };
  private messageVersion = 0;
  private readonly frameListeners = new Set<() => void>();
  private readonly outlineListeners = new Set<() => void>();
  private readonly unitListeners = new Map<string, Set<() => void>>();
  private readonly shownListeners = new Set<() => void>();
  private readonly stopFeed: () => void;
  /** The trees of the blocks in use, while the note is short enough for its preview to be kept. */
  private kept = new Map<number, Root>();
  private keeping: boolean;
  /** The text version of the last update received. */
  private receivedVersion = -1;
  /** Showing a kept preview: the worker's updates wait here until its preview is whole. */
  private replay: { waiting: PreviewUpdate[]; stale: boolean } | null = null;
  /** No component listens yet: the first flush only makes the views. */
  private quiet = false;

  /**
   * `replay`, a whole preview kept from an earlier run for this very text,
   * is shown at once, until the worker's own is complete.
   */
  constructor(
    private readonly feed: TextFeed,
    private readonly transport: PreviewTransport,
    private readonly schedule: Schedule = afterNextPaint,
    replay: PreviewUpdate | null = null,
  ) {
    transport.listen((message) => (message.type === "located" ? this.located(message) : this.receive(message)));
    this.sent = { version: feed.version, generation: feed.generation };
    this.wholeNote = feed.length <= WHOLE_NOTE_CHARS;
    this.keeping = feed.length <= REPLAY_MAX_CHARS;
    this.post({ type: "reset", version: 0, text: feed.text() });
    this.stopFeed = feed.subscribe(() => this.sendChanges());
    if (replay !== null) {
      this.apply(replay);
      this.receivedVersion = -1;
      this.replay = { waiting: [], stale: false };
      this.quiet = true;
      this.flush(Infinity);
      this.quiet = false;
    }
  }

  private sendChanges() {
    this.wholeNote = this.feed.length <= WHOLE_NOTE_CHARS;
    this.keeping = this.feed.length <= REPLAY_MAX_CHARS;
    if (!this.keeping) this.kept.clear();
    if (this.replay !== null && !this.replay.stale) {
      // The kept preview no longer shows the text: busy until the worker's comes.
      this.replay.stale = true;
      this.frame = { ...this.frame, complete: false };
      for (const listener of [...this.frameListeners]) listener();
    }
    const changes = this.feed.changesSince(this.sent.version, this.sent.generation);
    this.sent = { version: this.feed.version, generation: this.feed.generation };
    const version = ++this.messageVersion;
    if (!changes) {
      this.post({ type: "reset", version, text: this.feed.text() });
      return;
    }
    const edits: TextEdit[] = [];
    changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => edits.push([fromA, toA, inserted.toString()]));
    if (edits.length > 0) this.transport.post({ type: "edit", version, edits });
  }

  private post(message: ToWorker) {
    if (message.type === "reset") this.askedThrough = 0;
    this.transport.post(message);
  }

  /** The current body of the note, for copying a section. */
  readonly readBody = (): string => parseFrontMatter(this.feed.text()).body;

  private receive(update: PreviewUpdate) {
    if (!this.received) {
      this.received = true;
      markStartup("preview-received");
    }
    if (this.replay !== null) {
      this.replay.waiting.push(update);
      if (!update.complete) return;
      const { waiting } = this.replay;
      this.replay = null;
      this.dropReplay();
      for (const next of waiting) this.apply(next);
      return;
    }
    this.apply(update);
  }

  /** Lets go of the kept preview's blocks; their views stay until the worker's take their place. */
  private dropReplay() {
    for (const unit of this.order) this.dropped.keys.push(unit.key);
    this.order = [];
    this.byKey.clear();
    this.blockUses.clear();
    this.contents.clear();
    this.trees.clear();
    this.elementLines.clear();
    this.kept.clear();
    this.pending.clear();
    this.wanted.clear();
    this.shown.clear();
  }

  private apply(update: PreviewUpdate) {
    this.receivedVersion = update.version;
    const { start, remove, insert } = update.splice;
    const removed = this.order.slice(start, start + remove);
    for (const unit of removed) {
      this.byKey.delete(unit.key);
      this.shown.delete(unit.key);
      this.wanted.delete(unit.key);
      this.dropped.keys.push(unit.key);
      const uses = this.blockUses.get(unit.block)! - 1;
      if (uses > 0) this.blockUses.set(unit.block, uses);
      else {
        this.blockUses.delete(unit.block);
        this.dropped.blocks.push(unit.block);
      }
    }
    if (remove > 0 || insert.length > 0) this.order.splice(start, remove, ...insert);
    let revealed = -1;
    for (const [i, unit] of insert.entries()) {
      // A block edited in place keeps its key, and stays shown.
      if (this.views.get(unit.key)?.shown) this.shown.add(unit.key);
      if (this.revealing !== null && unit.slots?.some((slot) => slot.id === this.revealing)) revealed = start + i;
      this.byKey.set(unit.key, unit);
      this.pending.add(unit.key);
      this.blockUses.set(unit.block, (this.blockUses.get(unit.block) ?? 0) + 1);
    }
    for (const { id, hast, elementLines } of update.blocks) {
      this.trees.set(id, hast);
      this.elementLines.set(id, elementLines);
      if (this.keeping) this.kept.set(id, hast);
    }
    const shown = this.nextFrame ?? this.frame;
    // Blocks edited in place keep their keys: then the order of keys stays.
    const sameKeys = insert.length === remove && insert.every((unit, i) => unit.key === removed[i].key);
    const keys = sameKeys ? shown.keys : this.orderKeys();
    const frontMatter = sameData(update.frontMatter, shown.frontMatter) ? shown.frontMatter : update.frontMatter;
    this.workerComplete = update.complete;
    this.unread = update.rest;
    this.unreadAbove = update.above !== null;
    const unreadLines = update.rest?.lines ?? 0;
    const unreadAboveLines = update.above?.lines ?? 0;
    this.nextFrame = { keys, frontMatter, complete: false, truncated: update.truncated, unreadLines, unreadAboveLines, bodyLine: update.bodyLine };
    if (revealed >= 0) {
      this.revealing = null;
      this.wantFrom(revealed);
    }
    if (update.outline) {
      this.outline = update.outline;
      for (const listener of [...this.outlineListeners]) listener();
    }
    this.requestFlush();
  }

  private orderKeys(): readonly string[] {
    const keys = this.order.map((unit) => unit.key);
    const previous = (this.nextFrame ?? this.frame).keys;
    return keys.length === previous.length && keys.every((key, i) => key === previous[i]) ? previous : keys;
  }

  private requestFlush() {
    if (this.flushing) return;
    this.flushing = true;
    this.schedule(() => {
      this.flushing = false;
      this.flush(SLICE_MS);
    });
  }

  /** Whether `key` is to be shown as a block rather than a stand-in. */
  private showing(key: string): boolean {
    return this.everything || this.wholeNote || this.shown.has(key) || this.wanted.has(key);
  }

  /**
   * Brings the views of pending blocks up to date, the blocks near the
   * reader first and then in document order, turning trees into elements
   * for up to `budgetMs`; then shows them.
   */
  private flush(budgetMs: number) {
    const deadline = performance.now() + budgetMs;
    const changed: string[] = [];
    const appearing = new Set<string>();
    const visit = (key: string): boolean => {
      const unit = this.byKey.get(key);
      if (!unit) {
        this.pending.delete(key);
        return true;
      }
      const view = this.views.get(key);
      const slots = unit.slots ?? NO_SLOTS;
      const sameHeadings = view !== undefined && sameSlots(view.slots, slots);
      if (!this.showing(key)) {
        this.pending.delete(key);
        if (view && !view.shown && view.lines === unit.lines && sameHeadings && view.newline === unit.newline) return true;
        this.views.set(key, { ...EMPTY, slots: sameHeadings ? view!.slots : slots, newline: unit.newline, lines: unit.lines });
        changed.push(key);
        return true;
      }
      let content = this.contents.get(unit.block);
      if (content === undefined) {
        if (performance.now() > deadline) return false;
        const tree = this.trees.get(unit.block);
        content = tree ? hastToReact(tree, blockComponents) : null;
        this.trees.delete(unit.block);
        this.contents.set(unit.block, content);
      }
      this.pending.delete(key);
      this.wanted.delete(key);
      this.shown.add(key);
      const elementLines = this.elementLines.get(unit.block) ?? NO_LINES;
      if (view && view.shown && view.content === content && sameHeadings && view.newline === unit.newline) {
        if (view.lines !== unit.lines || view.elementLines !== elementLines) this.views.set(key, { ...view, lines: unit.lines, elementLines });
        return true;
      }
      if (!view?.shown) appearing.add(key);
      this.views.set(key, { content, shown: true, slots: sameHeadings ? view!.slots : slots, newline: unit.newline, lines: unit.lines, elementLines });
      changed.push(key);
      return true;
    };
    let done = true;
    for (const key of this.wanted) if (this.pending.has(key) && !(done = visit(key))) break;
    if (done) for (const key of this.pending) if (!(done = visit(key))) break;

    // Busy, too, while the part above a heading gone to is still being read.
    const complete =
      this.workerComplete && !this.unreadAbove && !this.waitingToShow() && !(this.everything && this.unread) && !this.replay?.stale;
    const next = { ...(this.nextFrame ?? this.frame), complete };
    const frameChanged = !sameFrame(next, this.frame);
    if (frameChanged) this.frame = next;
    this.nextFrame = null;
    if (this.pending.size > 0) this.requestFlush();
    else this.forgetUnused();
    if (changed.length === 0 && !frameChanged) return;
    this.commits++;
    if (this.quiet) return;
    const settle = appearing.size > 0 ? this.hooks?.before(appearing) : undefined;
    flushSync(() => {
      for (const key of changed) for (const listener of [...(this.unitListeners.get(key) ?? [])]) listener();
      if (frameChanged) for (const listener of [...this.frameListeners]) listener();
    });
    settle?.();
    for (const listener of [...this.shownListeners]) listener();
  }

  private waitingToShow(): boolean {
    for (const key of this.pending) if (this.showing(key)) return true;
    return false;
  }

  /** Drops the elements and views of blocks no longer in the preview. */
  private forgetUnused() {
    const { blocks, keys } = this.dropped;
    for (const id of blocks) {
      if (this.blockUses.has(id)) continue;
      this.contents.delete(id);
      this.trees.delete(id);
      this.elementLines.delete(id);
      this.kept.delete(id);
    }
    for (const key of keys) if (!this.byKey.has(key)) this.views.delete(key);
    this.dropped = { blocks: [], keys: [] };
  }

  /** The reader is near these blocks: they are shown as soon as possible. */
  want(keys: Iterable<string>): void {
    let any = false;
    for (const key of keys) {
      if (!this.byKey.has(key) || this.showing(key)) continue;
      this.wanted.add(key);
      this.pending.add(key);
      any = true;
    }
    if (any) this.requestFlush();
  }

  /**
   * The reader has come near the part of a long note not read yet: so far
   * into it (0 its start, 1 its end) that part is to be read, and a little
   * more.
   */
  wantUnread(fraction: number): void {
    const unread = this.unread;
    if (!unread) return;
    const through = unread.from + Math.ceil(Math.min(1, Math.max(0, fraction)) * (unread.to - unread.from)) + READ_AHEAD_CHARS;
    if (through <= this.askedThrough) return;
    this.askedThrough = through;
    this.post({ type: "want", through });
  }

  /** Shows every block (printing needs the whole note), or goes back to the reader's surroundings. */
  showEverything(on: boolean): void {
    if (this.everything === on) return;
    this.everything = on;
    if (!on) return;
    if (this.unread || this.unreadAbove) {
      this.askedThrough = Infinity;
      this.post({ type: "want", through: Infinity });
    }
    let any = false;
    for (const unit of this.order) {
      if (this.shown.has(unit.key)) continue;
      this.pending.add(unit.key);
      any = true;
    }
    if (!any && !this.unread && !this.unreadAbove) return;
    // Busy at once, until they are all there: whoever waits for the whole note reads this.
    this.frame = { ...this.frame, complete: false };
    this.commits++;
    flushSync(() => {
      for (const listener of [...this.frameListeners]) listener();
    });
    this.requestFlush();
  }

  /**
   * Shows the block holding the heading `id`, and the few after it, at
   * once; after this its element is in `headings`.
   */
  reveal(id: string): void {
    const at = this.order.findIndex((unit) => unit.slots?.some((slot) => slot.id === id));
    if (at < 0) {
      // Not read yet: it is shown when it comes.
      if (this.unread || this.unreadAbove) {
        this.revealing = id;
        this.post({ type: "want", heading: id });
      }
      return;
    }
    this.wantFrom(at);
    this.flush(Infinity);
  }

  /** The unit at `index` and the few after it, for a heading gone to. */
  private wantFrom(index: number) {
    this.want(this.order.slice(index, index + 4).map((unit) => unit.key));
  }

  /** Where the elements the preview shows now start in the note (see `SourceLines`). */
  sourceLines(): SourceLines {
    if (this.lines?.commit === this.commits) return this.lines.value;
    const frame = this.frame;
    const lines: number[] = [];
    if (frame.frontMatter !== null) lines.push(0);
    let line = frame.bodyLine;
    if (frame.unreadAboveLines > 0) {
      lines.push(line);
      line += frame.unreadAboveLines;
    }
    for (const key of frame.keys) {
      const view = this.views.get(key) ?? EMPTY;
      if (!view.shown) lines.push(line);
      else for (const at of view.elementLines) lines.push(line + at);
      line += view.lines;
    }
    if (frame.unreadLines > 0) {
      lines.push(line);
      line += frame.unreadLines;
    }
    const value = { lines, end: line };
    this.lines = { commit: this.commits, value };
    return value;
  }

  /** Where the outline's heading `id` starts in the note (an offset of its text), or null when there is none such. */
  headingOffset(id: string): Promise<number | null> {
    const request = ++this.lastRequest;
    return new Promise((resolve) => {
      this.locating.set(request, resolve);
      this.post({ type: "locate", heading: id, request });
    });
  }

  private located({ request, offset }: HeadingLocation) {
    const resolve = this.locating.get(request);
    this.locating.delete(request);
    resolve?.(offset);
  }

  /** The reader chose the heading `id` in the outline: whoever shows the note goes there too. */
  chooseHeading(id: string): void {
    for (const listener of [...this.chosenListeners]) listener(id);
  }

  subscribeChosenHeading(listener: (id: string) => void): () => void {
    this.chosenListeners.add(listener);
    return () => this.chosenListeners.delete(listener);
  }

  /**
   * The whole preview as one update from nothing, to be shown again at the
   * next start: null unless it is complete, shows the latest text, and the
   * note is short enough to be kept.
   */
  snapshot(): PreviewUpdate | null {
    const frame = this.frame;
    if (!this.keeping || this.replay !== null || !frame.complete || frame.truncated || this.unread || this.unreadAbove) return null;
    if (this.receivedVersion !== this.messageVersion || this.pending.size > 0) return null;
    const blocks: PreviewUpdate["blocks"] = [];
    const seen = new Set<number>();
    for (const unit of this.order) {
      if (seen.has(unit.block)) continue;
      seen.add(unit.block);
      const hast = this.kept.get(unit.block);
      if (!hast) return null;
      blocks.push({ id: unit.block, hast, elementLines: [...(this.elementLines.get(unit.block) ?? NO_LINES)] });
    }
    return {
      type: "update",
      version: 0,
      complete: true,
      truncated: null,
      frontMatter: frame.frontMatter,
      outline: this.outline,
      splice: { start: 0, remove: 0, insert: [...this.order] },
      blocks,
      bodyLine: frame.bodyLine,
      rest: null,
      above: null,
    };
  }

  readonly subscribeShown = (listener: () => void) => {
    this.shownListeners.add(listener);
    return () => this.shownListeners.delete(listener);
  };

  setCommitHooks(hooks: CommitHooks | null): void {
    this.hooks = hooks;
  }

  readonly getFrame = (): PreviewFrame => this.frame;
  readonly getOutline = (): OutlineHeading[] => this.outline;
  unit(key: string): UnitView {
    return this.views.get(key) ?? EMPTY;
  }

  readonly subscribeFrame = (listener: () => void) => {
    this.frameListeners.add(listener);
    return () => this.frameListeners.delete(listener);
  };

  readonly subscribeOutline = (listener: () => void) => {
    this.outlineListeners.add(listener);
    return () => this.outlineListeners.delete(listener);
  };

  subscribeUnit(key: string, listener: () => void): () => void {
    let listeners = this.unitListeners.get(key);
    if (!listeners) this.unitListeners.set(key, (listeners = new Set()));
    listeners.add(listener);
    return () => {
      listeners.delete(listener);
      if (listeners.size === 0) this.unitListeners.delete(key);
    };
  }

  close(): void {
    this.stopFeed();
    this.transport.close();
    for (const resolve of this.locating.values()) resolve(null);
    this.locating.clear();
  }
}

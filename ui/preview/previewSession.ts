import type { Root } from "hast";
import type { ReactNode } from "react";
import type { FrontMatterData } from "./frontMatter";
import { parseFrontMatterCached } from "./frontMatter";
import { HeadingElements } from "./headingElements";
import { hastToReact } from "./hastToReact";
import type { OutlineHeading } from "./outline";
import type { Truncation } from "./previewLimit";
import { blockComponents } from "./previewComponents";
import type { HeadingSlots } from "./previewContext";
import type { FromWorker, PreviewUpdate, TextEdit, ToWorker, UnitMessage } from "./previewProtocol";

/** The document as the preview follows it: its text on demand, and its changes. */
export interface TextFeed {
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

/** Where the page's messages go and the worker's come from. */
export interface PreviewTransport {
  post(message: ToWorker): void;
  listen(handler: (message: FromWorker) => void): void;
  close(): void;
}

/** What one block of the preview shows. */
export interface UnitView {
  content: ReactNode;
  slots: HeadingSlots;
  newline: boolean;
}

/** The preview apart from its blocks' contents: changes when blocks come, go or move. */
export interface PreviewFrame {
  keys: readonly string[];
  frontMatter: FrontMatterData | null;
  complete: boolean;
  truncated: Truncation;
}

const NO_SLOTS: HeadingSlots = [];
const EMPTY: UnitView = { content: null, slots: NO_SLOTS, newline: false };

// Turning trees into elements happens after a frame has been painted, this
// long at a time, so a key pressed meanwhile waits at most this much.
const SLICE_MS = 8;

type Schedule = (run: () => void) => void;

const afterNextPaint: Schedule = (run) => requestAnimationFrame(() => setTimeout(run, 0));

/**
 * The page's side of the live preview. It feeds the worker the document's
 * edits and turns the worker's answers into what the preview shows: the
 * frame (which blocks, in which order) and each block's elements, made only
 * for blocks the worker reports as changed, a slice of time at a time after
 * a frame, so typing never waits for it. Components subscribe to the frame,
 * to one block each, or to the outline.
 */
export class PreviewSession {
  readonly headings = new HeadingElements();
  private order: UnitMessage[] = [];
  private byKey = new Map<string, UnitMessage>();
  private views = new Map<string, UnitView>();
  private contents = new Map<number, ReactNode>();
  private trees = new Map<number, Root>();
  private waiting = new Set<string>();
  private frame: PreviewFrame = { keys: [], frontMatter: null, complete: false, truncated: null };
  private nextFrame: PreviewFrame | null = null;
  private outline: OutlineHeading[] = [];
  private flushing = false;
  private workerComplete = false;
  private sent: { version: number; generation: number };
  private readonly frameListeners = new Set<() => void>();
  private readonly outlineListeners = new Set<() => void>();
  private readonly unitListeners = new Map<string, Set<() => void>>();
  private readonly stopFeed: () => void;

  constructor(
    private readonly feed: TextFeed,
    private readonly transport: PreviewTransport,
    private readonly schedule: Schedule = afterNextPaint,
  ) {
    transport.listen((message) => this.receive(message));
    this.sent = { version: feed.version, generation: feed.generation };
    transport.post({ type: "reset", version: 0, text: feed.text() });
    this.stopFeed = feed.subscribe(() => this.sendChanges());
  }

  private messageVersion = 0;

  private sendChanges() {
    const changes = this.feed.changesSince(this.sent.version, this.sent.generation);
    this.sent = { version: this.feed.version, generation: this.feed.generation };
    const version = ++this.messageVersion;
    if (!changes) {
      this.transport.post({ type: "reset", version, text: this.feed.text() });
      return;
    }
    const edits: TextEdit[] = [];
    changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => edits.push([fromA, toA, inserted.toString()]));
    if (edits.length > 0) this.transport.post({ type: "edit", version, edits });
  }

  /** The current body of the note, for copying a section. */
  readonly readBody = (): string => parseFrontMatterCached(this.feed.text()).body;

  private receive(update: PreviewUpdate) {
    const { start, remove, insert } = update.splice;
    if (remove > 0 || insert.length > 0) {
      for (const unit of this.order.slice(start, start + remove)) this.byKey.delete(unit.key);
      this.order.splice(start, remove, ...insert);
      for (const unit of insert) {
        this.byKey.set(unit.key, unit);
        this.waiting.add(unit.key);
      }
    }
    for (const { id, hast } of update.blocks) this.trees.set(id, hast);
    const shown = this.nextFrame ?? this.frame;
    const keys = remove > 0 || insert.length > 0 ? this.orderKeys() : shown.keys;
    const frontMatter = sameData(update.frontMatter, shown.frontMatter) ? shown.frontMatter : update.frontMatter;
    this.workerComplete = update.complete;
    this.nextFrame = { keys, frontMatter, complete: false, truncated: update.truncated };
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
    this.schedule(() => this.flush());
  }

  /** Makes the elements of waiting blocks, in document order, for one slice of time; then shows them. */
  private flush() {
    this.flushing = false;
    const deadline = performance.now() + SLICE_MS;
    const changed: string[] = [];
    for (const key of this.waiting) {
      const unit = this.byKey.get(key);
      if (!unit) {
        this.waiting.delete(key);
        continue;
      }
      let content = this.contents.get(unit.block);
      if (content === undefined) {
        if (performance.now() > deadline) break;
        const tree = this.trees.get(unit.block);
        content = tree ? hastToReact(tree, blockComponents) : null;
        this.trees.delete(unit.block);
        this.contents.set(unit.block, content);
      }
      this.waiting.delete(key);
      const slots = unit.slots ?? NO_SLOTS;
      const view = this.views.get(key);
      if (view && view.content === content && sameSlots(view.slots, slots) && view.newline === unit.newline) continue;
      this.views.set(key, { content, slots: view && sameSlots(view.slots, slots) ? view.slots : slots, newline: unit.newline });
      changed.push(key);
    }
    // Complete once the worker is done and every block it sent is shown.
    const next = { ...(this.nextFrame ?? this.frame), complete: this.workerComplete && this.waiting.size === 0 };
    const frameChanged = !sameFrame(next, this.frame);
    if (frameChanged) this.frame = next;
    this.nextFrame = null;
    if (this.waiting.size > 0) this.requestFlush();
    else this.forgetUnused();
    for (const key of changed) for (const listener of [...(this.unitListeners.get(key) ?? [])]) listener();
    if (frameChanged) for (const listener of [...this.frameListeners]) listener();
  }

  /** Drops the elements and views of blocks no longer shown. */
  private forgetUnused() {
    const ids = new Set(this.order.map((unit) => unit.block));
    for (const id of this.contents.keys()) if (!ids.has(id)) this.contents.delete(id);
    for (const id of this.trees.keys()) if (!ids.has(id)) this.trees.delete(id);
    if (this.views.size > this.byKey.size) for (const key of this.views.keys()) if (!this.byKey.has(key)) this.views.delete(key);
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
  }
}

function sameSlots(a: HeadingSlots, b: HeadingSlots): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i].id !== b[i].id || a[i].occurrence !== b[i].occurrence) return false;
  return true;
}

function sameData(a: FrontMatterData | null, b: FrontMatterData | null): boolean {
  if (a === b) return true;
  if (a === null || b === null || a.size !== b.size) return false;
  const entries = [...b];
  let i = 0;
  for (const [key, value] of a) {
    const [otherKey, otherValue] = entries[i++];
    if (key !== otherKey || value !== otherValue) return false;
  }
  return true;
}

const sameFrame = (a: PreviewFrame, b: PreviewFrame) =>
  a.keys === b.keys && a.frontMatter === b.frontMatter && a.complete === b.complete && a.truncated === b.truncated;

/**
 * The preview's worker as the session's transport; where a page has no
 * workers (tests without a browser), the same work on the page's thread,
 * one task after each message.
 */
export function previewTransport(): PreviewTransport {
  return typeof Worker === "undefined" ? inThreadTransport() : workerTransport();
}

function workerTransport(): PreviewTransport {
  const worker = new Worker(new URL("./previewWorker.ts", import.meta.url), { type: "module" });
  return {
    post: (message) => worker.postMessage(message),
    listen: (handler) => {
      worker.onmessage = (event: MessageEvent<FromWorker>) => handler(event.data);
    },
    close: () => worker.terminate(),
  };
}

function inThreadTransport(): PreviewTransport {
  let handler: (message: FromWorker) => void = () => {};
  let closed = false;
  const core = import("./previewWorkerCore").then(
    ({ PreviewWorkerCore }) =>
      new PreviewWorkerCore((message) => setTimeout(() => closed || handler(message), 0)),
  );
  return {
    post: (message) => void core.then((worker) => closed || worker.receive(message)),
    listen: (next) => {
      handler = next;
    },
    close: () => {
      closed = true;
    },
  };
}

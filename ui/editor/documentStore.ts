import { ChangeSet, Text } from "@codemirror/state";
import { applyChanges } from "./docText";

/** Splits the way the editor does, so a store and an editor built from the same string agree. */
const LINE_BREAK = /\r\n?|\n/;

export const textOf = (text: string): Text => Text.of(text.split(LINE_BREAK));

// Changes kept for consumers that follow at their own pace; one further
// behind gets the whole text instead.
const LOG_LIMIT = 500;

/**
 * The open document: the editor's immutable text, a version that counts its
 * changes and a short log of them. The editor feeds it; whoever shows the
 * text (unsaved marker, status bar, preview, map) subscribes and reads it
 * when it suits, so a keystroke renders nothing on its own account.
 */
export class DocumentStore {
  private current: Text;
  private ver = 0;
  private gen = 0;
  private log: { version: number; changes: ChangeSet }[] = [];
  private joined: { version: number; generation: number; text: string } | null = null;
  private readonly listeners = new Set<() => void>();
  private editor: ((change: TextChange) => void) | null = null;

  constructor(text = "") {
    this.current = textOf(text);
  }

  get doc(): Text {
    return this.current;
  }

  get length(): number {
    return this.current.length;
  }

  /** Counts every change, of the text or of the whole document. */
  get version(): number {
    return this.ver;
  }

  /** Changes when another document (another note) replaces this one. */
  get generation(): number {
    return this.gen;
  }

  /**
   * The text as one string, made on demand: the last one made, with the
   * changes since applied, which on a long note costs far less than
   * joining its lines again.
   */
  text(): string {
    const last = this.joined;
    if (last?.version === this.ver) return last.text;
    const changes = last ? this.changesSince(last.version, last.generation) : null;
    const text = changes ? applyChanges(last!.text, changes) : this.current.toString();
    this.joined = { version: this.ver, generation: this.gen, text };
    return text;
  }

  /** An edit made by the editor: `changes` turned the current text into `doc`. */
  update(changes: ChangeSet, doc: Text): void {
    if (doc === this.current) return;
    this.current = doc;
    this.ver++;
    this.log.push({ version: this.ver, changes });
    if (this.log.length > LOG_LIMIT) this.log.splice(0, this.log.length - LOG_LIMIT);
    this.emit();
  }

  /**
   * The whole text replaced as one edit: made by the editor when there is
   * one (so it can be undone there), else here.
   */
  replace(text: string): void {
    this.change({ from: 0, to: this.current.length, insert: text });
  }

  /**
   * The text becomes `text` by changing only the span that differs, so the
   * caret and the scroll stay where they were (a note reloaded from disk).
   */
  patch(text: string): void {
    const change = minimalChange(this.text(), text);
    if (change) this.change(change);
  }

  private change(change: TextChange): void {
    if (this.editor) return this.editor(change);
    const changes = ChangeSet.of(change, this.current.length);
    this.update(changes, changes.apply(this.current));
  }

  /** The editor showing this document makes its outside edits while attached. */
  attachEditor(replace: (change: TextChange) => void): () => void {
    this.editor = replace;
    return () => {
      if (this.editor === replace) this.editor = null;
    };
  }

  /** Another document takes this one's place; nothing of the old one carries over. */
  reset(text: string | Text): void {
    this.current = typeof text === "string" ? textOf(text) : text;
    this.gen++;
    this.ver++;
    this.log = [];
    this.emit();
  }

  /**
   * The changes from `version` of this document to now, composed; null
   * when they are no longer known (another document, or too far back).
   */
  changesSince(version: number, generation: number): ChangeSet | null {
    if (generation !== this.gen) return null;
    if (version === this.ver) return ChangeSet.empty(this.current.length);
    const first = this.log.findIndex((entry) => entry.version === version + 1);
    if (first < 0) return null;
    let changes = this.log[first].changes;
    for (let i = first + 1; i < this.log.length; i++) changes = changes.compose(this.log[i].changes);
    return changes;
  }

  /** Called after every change; returns the way to stop. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private emit() {
    for (const listener of [...this.listeners]) listener();
  }
}

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

/** The one change that turns `before` into `after`, between their common start and end; null when equal. */
export function minimalChange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let end = 0;
  while (end < limit - start && before.charCodeAt(before.length - 1 - end) === after.charCodeAt(after.length - 1 - end)) end++;
  return { from: start, to: before.length - end, insert: after.slice(start, after.length - end) };
}

/** Same text, cheaply: unchanged subtrees are shared between versions of a document. */
export function sameText(a: Text, b: Text): boolean {
  return a === b || (a.length === b.length && a.eq(b));
}

import type { OutlineHeading } from "./outline";
import { elementStartLines, withoutPositions } from "./pipeline";
import { PreviewEngine, type PreviewUnit, type UnchangedEnds } from "./previewEngine";
import { previewPart, WHOLE_NOTE_CHARS } from "./previewLimit";
import { applyEdits, type FromWorker, type PreviewUpdate, type TextEdit, type ToWorker, type UnitMessage } from "./previewProtocol";

// The first round after a new text is short, so that the top of a long note
// shows at once; later rounds are longer, since each also pays for a pass
// over the whole note.
const FIRST_ROUND_MS = 100;
const ROUND_MS = 300;
// While the user types into a long note, each update rests at least twice
// as long as it took before the next starts: the edits in between make one
// update, and the worker leaves the processor to the editor two thirds of
// the time. After a pause the next update starts at once.
const REST_PER_WORK = 2;
const MAX_REST_MS = 150;
// A long note just opened is first previewed as its opening part alone:
// parsing a whole note of a megabyte takes most of a second, the top of it
// a few milliseconds. The next round takes the whole note, reusing that.
const HEAD_FIRST_FROM = 200_000;
const HEAD_CHARS = 20_000;
// A note too long to be read whole is read from the top as far as the page
// asks, and this far past a heading the reader goes to.
const PAST_HEADING_CHARS = 20_000;
// A heading this far past what is read is read first, from its line on; the
// part above it follows in the background in stretches that start at a
// heading, each shown once it is whole: as long as what is read already,
// since every round pays for a pass over that, within these bounds, so that
// a reader scrolling up sees it come now and then.
const JUMP_FROM_CHARS = 60_000;
const FILL_CHARS = 60_000;
const MAX_FILL_CHARS = 240_000;

/**
 * What the preview's worker does, apart from the worker itself: keeps the
 * note's text from the page's edits, brings the preview up to it in rounds,
 * and sends after each round only what changed.
 */
export class PreviewWorkerCore {
  private text = "";
  private version = 0;
  private readonly engine = new PreviewEngine();
  private rounds = 0;
  private scheduled = false;
  /** What the page holds: the units sent so far, their block outputs and the outline. */
  private shown: PreviewUnit[] = [];
  /** How many of the shown units show each block. */
  private shownBlocks = new Map<number, number>();
  private shownOutline: OutlineHeading[] | null = null;
  /** When the last update for an edit may be followed by the next one. */
  private restUntil = 0;
  /**
   * How much of the text's start and end the edits since the last update
   * left alone (null after a reset), so the engine need not compare the
   * two texts to find out.
   */
  private unchanged: UnchangedEnds | null = { head: Infinity, tail: Infinity };
  private lastCut = false;
  /** The next update follows a new text: a long one is previewed from its head first. */
  private headFirst = false;
  /** How far into a long text the page wants it read. */
  private through = Infinity;
  /** Where reading starts in a long text: past 0 after a jump to a heading far down, until the part above is read. */
  private from = 0;
  /** Where the stretch above `from` being read now starts, or null when none is. */
  private filling: number | null = null;
  /** How far from the top the last update read, when it left the rest unread. */
  private readTo = Infinity;

  constructor(
    private readonly post: (message: FromWorker) => void,
    private readonly later: (run: () => void, delayMs: number) => void = (run, delayMs) => setTimeout(run, delayMs),
    private readonly now: () => number = () => performance.now(),
    /** Texts longer than this are read only as far as the page asks. */
    private readonly readWholeUpTo = WHOLE_NOTE_CHARS,
  ) {}

  receive(message: ToWorker): void {
    if (message.type === "locate") {
      this.post({ type: "located", request: message.request, offset: this.engine.headingOffset(message.heading) ?? null });
      return;
    }
    if (message.type === "want") {
      const heading = "heading" in message ? this.engine.headingOffset(message.heading) : undefined;
      if (heading !== undefined && this.unreadAt(heading)) {
        // Far from what is read: read from the heading on at once, what lies above it later.
        this.from = heading;
        this.filling = null;
        this.through = heading + PAST_HEADING_CHARS;
        this.rounds = 0;
        this.wake();
        return;
      }
      const through = "heading" in message ? (heading === undefined ? undefined : heading + PAST_HEADING_CHARS) : message.through;
      if (through === undefined || through <= this.through) return;
      this.through = through;
      if (through === Infinity) this.filling ??= this.from > 0 ? 0 : null;
      this.wake();
      return;
    }
    const edit = message.type === "edit";
    if (edit) {
      // What the page asked for moves with the text before it; an edit
      // across it keeps it as far into the edit.
      let shift = 0;
      for (const [from, to, insert] of message.edits) {
        if (to <= this.through) shift += insert.length - (to - from);
        else if (from < this.through) shift += Math.min(insert.length, this.through - from) - (this.through - from);
      }
      this.through += shift;
      if (this.from > 0) {
        this.from = shiftedBy(message.edits, this.from);
        // The stretch being read above starts again after the edit.
        this.filling = null;
      }
    } else {
      this.through = message.text.length > this.readWholeUpTo ? HEAD_CHARS : Infinity;
      this.from = 0;
      this.filling = null;
    }
    if (edit && this.unchanged && message.edits.length > 0) {
      const [from] = message.edits[0];
      const to = message.edits[message.edits.length - 1][1];
      this.unchanged = { head: Math.min(this.unchanged.head, from), tail: Math.min(this.unchanged.tail, this.text.length - to) };
    } else if (!edit) {
      this.unchanged = null;
      this.headFirst = message.text.length > HEAD_FIRST_FROM && message.text.length <= this.readWholeUpTo;
    }
    this.text = edit ? applyEdits(this.text, message.edits) : message.text;
    this.version = message.version;
    this.rounds = 0;
    this.wake(edit ? Math.max(0, this.restUntil - this.now()) : 0);
  }

  // Runs after the messages already waiting, so a burst of edits is one update.
  private wake(delayMs = 0) {
    if (this.scheduled) return;
    this.scheduled = true;
    this.later(() => {
      this.scheduled = false;
      const started = this.now();
      const first = this.rounds === 0;
      this.run();
      const ended = this.now();
      // Only the first round of an update: the rounds that complete a long note follow at once.
      if (first) this.restUntil = ended + Math.min(MAX_REST_MS, (ended - started) * REST_PER_WORK);
    }, delayMs);
  }

  private run() {
    const part = previewPart(this.text);
    const head = this.headFirst ? previewPart(part.text, HEAD_CHARS) : null;
    this.headFirst = false;
    const source = head?.truncated ? head.text : part.text;
    const headOnly = source !== part.text;
    // A text cut short shares its start with the last one, not its end.
    const cut = part.truncated || this.lastCut;
    const unchanged = this.unchanged && { head: this.unchanged.head, tail: cut ? 0 : this.unchanged.tail };
    this.unchanged = { head: Infinity, tail: Infinity };
    this.lastCut = part.truncated || headOnly;
    const through = this.text.length > this.readWholeUpTo ? this.through : Infinity;
    if (through === Infinity && this.from > 0) this.filling ??= 0;
    const from = this.filling ?? this.from;
    // The part above a jump is read in the background: no round of it needs to be short.
    const budget = this.rounds === 0 && this.filling === null ? FIRST_ROUND_MS : ROUND_MS;
    const document = this.engine.update(source, budget, unchanged ?? undefined, through, from);
    const complete = document.complete && !headOnly;
    this.rounds = complete ? 0 : this.rounds + 1;
    this.readTo = document.rest?.from ?? Infinity;
    if (this.filling !== null) {
      // A stretch above is shown once it is whole, so that the page never lacks blocks between two it has.
      if (!complete) {
        this.wake();
        return;
      }
      this.from = this.filling;
      this.filling = null;
    }
    // Reading far into a long note takes many rounds: the page is sent where
    // they end (and the first, for an edit), not every stretch on the way.
    if (!complete && through !== Infinity && this.rounds > 1) {
      this.wake();
      return;
    }
    const units = document.units;
    const old = this.shown;
    let start = 0;
    while (start < units.length && start < old.length && sameUnit(units[start], old[start])) start++;
    let tail = 0;
    while (
      tail < units.length - start &&
      tail < old.length - start &&
      sameUnit(units[units.length - 1 - tail], old[old.length - 1 - tail])
    ) {
      tail++;
    }
    const inserted = units.slice(start, units.length - tail);
    const removed = old.slice(start, old.length - tail);
    const blocks: PreviewUpdate["blocks"] = [];
    const fresh = new Set<number>();
    for (const { block } of inserted) {
      // The page still has the blocks of the units this update takes away.
      if (this.shownBlocks.has(block.id) || fresh.has(block.id) || !block.hast) continue;
      fresh.add(block.id);
      // Blocks made without a source (the footnote section) start where their unit does.
      block.elementLines ??= elementStartLines(block.hast, 0);
      blocks.push({ id: block.id, hast: withoutPositions(block.hast), elementLines: block.elementLines });
    }
    const outlineChanged = document.outline !== this.shownOutline;
    this.shown = units;
    // Counted along the splice rather than anew: a long note has thousands of units.
    for (const { block } of removed) {
      const count = this.shownBlocks.get(block.id)! - 1;
      if (count === 0) this.shownBlocks.delete(block.id);
      else this.shownBlocks.set(block.id, count);
    }
    for (const { block } of inserted) this.shownBlocks.set(block.id, (this.shownBlocks.get(block.id) ?? 0) + 1);
    this.shownOutline = document.outline;
    this.post({
      type: "update",
      version: this.version,
      complete,
      truncated: document.truncated ? "block" : part.truncated && !headOnly ? "length" : null,
      frontMatter: document.frontMatter.data,
      ...(outlineChanged ? { outline: document.outline } : {}),
      splice: { start, remove: old.length - start - tail, insert: inserted.map(unitMessage) },
      blocks,
      bodyLine: linesBefore(document.source, document.frontMatter.body),
      rest: document.rest && !headOnly ? document.rest : null,
      above: document.above && { lines: document.above.lines },
    });
    if (!complete) this.wake();
    else if (this.from > 0) {
      // The part above, in stretches that start at a heading, the one next to what is read first.
      const read = (document.rest?.from ?? document.source.length) - this.from;
      const next = this.from - Math.min(MAX_FILL_CHARS, Math.max(FILL_CHARS, read));
      this.filling = next <= 0 ? 0 : this.engine.headingStartBefore(next);
      this.wake();
    }
  }

  /** Whether `offset` lies in a part of the text not read, far enough from what is that reading there first pays. */
  private unreadAt(offset: number): boolean {
    if (this.from > 0 && offset < this.from) return this.from - offset > JUMP_FROM_CHARS;
    return this.readTo !== Infinity && offset - this.readTo > JUMP_FROM_CHARS;
  }
}

/** Where `offset` of the last text lies after `edits`; an edit across it keeps it at the edit's start. */
function shiftedBy(edits: readonly TextEdit[], offset: number): number {
  let shift = 0;
  for (const [from, to, insert] of edits) {
    if (to <= offset) shift += insert.length - (to - from);
    else if (from < offset) shift -= offset - from;
  }
  return offset + shift;
}

/** Line breaks before the body: the front matter's lines. */
function linesBefore(source: string, body: string): number {
  const end = source.length - body.length;
  let count = 0;
  for (let at = source.indexOf("\n"); at >= 0 && at < end; at = source.indexOf("\n", at + 1)) count++;
  return count;
}

const sameUnit = (a: PreviewUnit, b: PreviewUnit) =>
  a === b ||
  (a.key === b.key && a.block === b.block && a.slots === b.slots && a.leadingNewline === b.leadingNewline);

function unitMessage(unit: PreviewUnit): UnitMessage {
  const message: UnitMessage = { key: unit.key, block: unit.block.id, newline: unit.leadingNewline, lines: unit.block.lines ?? 1 };
  if (unit.slots.length > 0) message.slots = [...unit.slots];
  return message;
}

import { ParseContext } from "@codemirror/language";
import { NodeProp, NodeType, Parser, Tree, TreeFragment, type Input, type PartialParse } from "@lezer/common";

// A Markdown parse reuses what an edit left alone, but it still walks every
// block of the note from the top on each keystroke and rebuilds the
// document's node: on a long note that walk is most of a key's cost. Here
// the note is cut into chunks at lines where no block can be open (a blank
// line, then a line that can start nothing that carries on from above), each
// chunk parsed on its own; an edit parses its chunk again and the others are
// taken whole. Where the cut would not hold (a fence opened and not closed,
// an HTML comment across a blank line) the chunk grows until it does, so
// what the editor shows is what a parse of the whole note gives.

/** A chunk of a parse: its place in the tree, its own parse and that parse as an anonymous node. */
interface Chunk {
  from: number;
  to: number;
  tree: Tree;
  node: Tree;
}

const chunksProp = new NodeProp<readonly Chunk[]>({ perNode: true });

/** The size a chunk grows to before it looks for a place to end. */
export const CHUNK_SIZE = 4096;

/** A blank line, then a line that opens no list, quote, indented code, fence, HTML block or heading underline. */
const CUT = /\n[ \t]*\n(?=[^\s\-*+>0-9<`~=_])/g;
const CUT_AT = /\n[ \t]*\n[^\s\-*+>0-9<`~=_]$/;
/** How far back a blank line is looked for, and how much windows overlap. */
const LINE_WINDOW = 256;

/** Whether a chunk may start at `pos`. */
export function isCut(input: Input, pos: number): boolean {
  if (pos <= 0 || pos >= input.length) return true;
  return CUT_AT.test(input.read(Math.max(0, pos - LINE_WINDOW), pos + 1));
}

/** The first place at or after `pos` where a chunk may start, or the end of the input. */
export function nextCut(input: Input, pos: number): number {
  for (let from = Math.max(0, pos - LINE_WINDOW); from < input.length; ) {
    const to = Math.min(input.length, from + 16 * CHUNK_SIZE);
    const text = input.read(from, to);
    CUT.lastIndex = 0;
    for (let m; (m = CUT.exec(text)); ) {
      const at = from + m.index + m[0].length;
      if (at >= pos && at < input.length) return at;
    }
    if (to >= input.length) break;
    from = to - LINE_WINDOW;
  }
  return input.length;
}

/** The part of `outer` from `offset`, `length` long, as an input of its own. */
class SubInput implements Input {
  constructor(
    private readonly outer: Input,
    private readonly offset: number,
    readonly length: number,
  ) {}
  get lineChunks() {
    return this.outer.lineChunks;
  }
  chunk(from: number): string {
    const text = this.outer.chunk(from + this.offset);
    const room = this.length - from;
    return text.length > room ? text.slice(0, room) : text;
  }
  read(from: number, to: number): string {
    return this.outer.read(from + this.offset, to + this.offset);
  }
}

interface Running {
  from: number;
  to: number;
  parse: PartialParse;
}

class ChunkedParse implements PartialParse {
  stoppedAt: number | null = null;
  private readonly done: Chunk[] = [];
  private partial: Chunk | null = null;
  /** Chunks of earlier parses whose text no edit touched, in this document's positions. */
  private readonly reusable: Chunk[] = [];
  private next = 0;
  private pos = 0;
  private running: Running | null = null;

  constructor(
    private readonly owner: ChunkedParser,
    private readonly input: Input,
    private readonly fragments: readonly TreeFragment[],
  ) {
    for (const f of fragments) {
      const chunks = f.tree.prop(chunksProp);
      if (!chunks) continue;
      for (const c of chunks) {
        const from = c.from - f.offset;
        const to = c.to - f.offset;
        if (from >= f.from && to <= f.to) this.reusable.push({ ...c, from, to });
      }
    }
    this.reusable.sort((a, b) => a.from - b.from);
  }

  get parsedPos(): number {
    return this.running ? this.running.from + this.running.parse.parsedPos : this.pos;
  }

  stopAt(pos: number): void {
    this.stoppedAt = pos;
    if (this.running && pos < this.running.to) this.running.parse.stopAt(Math.max(0, pos - this.running.from));
  }

  advance(): Tree | null {
    if (this.running) {
      this.step(this.running);
      return null;
    }
    const length = this.input.length;
    if (this.partial || this.pos >= length || (this.stoppedAt !== null && this.pos >= this.stoppedAt)) return this.finish();
    // An edit before this line can have made it part of the block above: parse that block's chunk again.
    let force = false;
    let past = this.pos;
    while (!isCut(this.input, this.pos) && this.done.length) {
      this.pos = this.done.pop()!.from;
      force = true;
    }
    while (this.next < this.reusable.length && this.reusable[this.next].from < this.pos) this.next++;
    const old = this.reusable[this.next];
    if (!force && old && old.from === this.pos) {
      this.done.push(old);
      this.pos = old.to;
      this.next++;
      return null;
    }
    this.start(this.pos, this.endFor(this.pos, past));
    return null;
  }

  /** Where a chunk from `from` should end: where an old chunk starts, so the rest is taken as it is, or at the next cut. */
  private endFor(from: number, past: number): number {
    const least = Math.max(past + 1, from + (CHUNK_SIZE >> 1));
    for (let i = this.next; i < this.reusable.length; i++) {
      const at = this.reusable[i].from;
      if (at > from + 4 * CHUNK_SIZE) break;
      if (at >= least && isCut(this.input, at)) return at;
    }
    return nextCut(this.input, Math.max(least, from + CHUNK_SIZE));
  }

  private start(from: number, to: number) {
    const input = new SubInput(this.input, from, to - from);
    const parse = this.owner.inner.startParse(input, this.innerFragments(from, to));
    if (this.stoppedAt !== null && this.stoppedAt < to) parse.stopAt(Math.max(0, this.stoppedAt - from));
    this.running = { from, to, parse };
  }

  /** What earlier parses of this stretch can lend to its parse now, in the chunk's positions. */
  private innerFragments(from: number, to: number): TreeFragment[] {
    const out: TreeFragment[] = [];
    for (const f of this.fragments) {
      const chunks = f.tree.prop(chunksProp);
      if (!chunks) continue;
      for (const c of chunks) {
        const cFrom = c.from - f.offset;
        const cTo = c.to - f.offset;
        // Only a chunk that started here was parsed as this one is, from the same line.
        if (cFrom !== from) continue;
        const a = Math.max(f.from, cFrom);
        const b = Math.min(f.to, cTo, to);
        if (a < b) out.push(new TreeFragment(a - from, b - from, c.tree, from + f.offset - c.from, a > cFrom || f.openStart, b < cTo || f.openEnd));
      }
    }
    return out.sort((x, y) => x.from - y.from);
  }

  private step(run: Running) {
    // A nested language still loading marks what it skipped; the editor cuts that from what it reuses, in its own positions.
    const cx = ParseContext.get() as unknown as { tempSkipped?: { from: number; to: number }[] } | null;
    const skipped = cx?.tempSkipped?.length ?? 0;
    const tree = run.parse.advance();
    if (cx?.tempSkipped)
      for (let i = skipped; i < cx.tempSkipped.length; i++) {
        const r = cx.tempSkipped[i];
        cx.tempSkipped[i] = { from: r.from + run.from, to: r.to + run.from };
      }
    if (!tree) return;
    this.running = null;
    const chunk: Chunk = { from: run.from, to: run.from + tree.length, tree, node: new Tree(NodeType.none, tree.children, tree.positions, tree.length) };
    if (run.parse.stoppedAt !== null && run.parse.stoppedAt < run.to - run.from) {
      this.partial = chunk;
      this.pos = chunk.to;
      return;
    }
    if (run.to < this.input.length && !this.closedAt(tree, run.from, run.to)) {
      // A block runs on past the cut: the chunk takes in the next stretch too, twice as long each time.
      this.start(run.from, nextCut(this.input, run.from + 2 * (run.to - run.from)));
      return;
    }
    this.done.push(chunk);
    this.pos = run.to;
  }

  /** Whether every block of the chunk `tree` (from `from` to `to`) ends before its closing blank line. */
  private closedAt(tree: Tree, from: number, to: number): boolean {
    const before = this.input.read(Math.max(from, to - LINE_WINDOW), to - 1);
    const blank = to - 1 - before.length + before.lastIndexOf("\n") + 1;
    const last = tree.topNode.lastChild;
    return !last || from + last.to < blank;
  }

  private finish(): Tree {
    const chunks = this.partial ? [...this.done, this.partial] : this.done;
    const length = chunks.length ? chunks[chunks.length - 1].to : 0;
    return new Tree(
      this.owner.topType,
      chunks.map((c) => c.node),
      chunks.map((c) => c.from),
      length,
      [[chunksProp, this.done.slice()]],
    );
  }
}

/** `inner`, parsing a document chunk by chunk so that an edit costs its own chunk, not the document. */
export class ChunkedParser extends Parser {
  readonly topType: NodeType;

  constructor(readonly inner: Parser) {
    super();
    this.topType = inner.parse("").type;
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    // Parsed inside another language: the whole stretch at once.
    if (ranges.length !== 1 || ranges[0].from !== 0 || ranges[0].to !== input.length)
      return this.inner.startParse(input, fragments, ranges);
    return new ChunkedParse(this, input, fragments);
  }
}

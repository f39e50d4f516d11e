import { ensureSyntaxTree, Language, ParseContext, syntaxTree } from "@codemirror/language";
import type { EditorState, Extension, StateField } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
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
//
// Far down a long note not yet parsed, the parse starts at a cut near the
// screen and leaves a gap above it, so that typing there never waits for the
// note above to be parsed; `fillGaps` parses the gaps when the editor is
// idle, and what it finds (a fence opened above and never closed) is shown.

/** A chunk of a parse: its place in the tree, its own parse and that parse as an anonymous node. */
interface Chunk {
  from: number;
  to: number;
  tree: Tree;
  node: Tree;
  /** Cut short by the end of a parse, not by a cut: only lent to the next parse of it. */
  partial?: boolean;
}

const chunksProp = new NodeProp<readonly Chunk[]>({ perNode: true });
/** The stretches a parse left out, far above the screen. */
const partialProp = new NodeProp<Chunk>({ perNode: true });
const gapsProp = new NodeProp<readonly { from: number; to: number }[]>({ perNode: true });

/** Whether a tree made here leaves stretches of the document unparsed. */
export function hasGaps(tree: Tree): boolean {
  return (tree.prop(gapsProp)?.length ?? 0) > 0;
}


/** The size a chunk grows to before it looks for a place to end. */
export const CHUNK_SIZE = 4096;

/** An unparsed stretch above the screen at least this long is left for later. */
const GAP_LEAST = 16 * CHUNK_SIZE;
/** How far above the screen a parse that jumps starts. */
const GAP_MARGIN = 2 * CHUNK_SIZE;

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
  private readonly gaps: { from: number; to: number }[] = [];
  /** Chunks of earlier parses whose text no edit touched, in this document's positions. */
  private readonly reusable: Chunk[] = [];
  /** Where chunks start that no edit came near. */
  private readonly uncut = new Set<number>();
  private next = 0;
  private pos = 0;
  private running: Running | null = null;
  /** Earlier chunks an edit went through, by where they start in this document. */
  private readonly lent = new Map<number, { chunk: Chunk; fragment: TreeFragment }[]>();

  constructor(
    private readonly owner: ChunkedParser,
    private readonly input: Input,
    fragments: readonly TreeFragment[],
  ) {
    const starts = new Map<Chunk, number>();
    const partly: { chunk: Chunk; fragment: TreeFragment }[] = [];
    for (const f of fragments) {
      const chunks = f.tree.prop(chunksProp);
      if (!chunks) continue;
      const partial = f.tree.prop(partialProp);
      for (const c of partial ? [...chunks, partial] : chunks) {
        const from = c.from - f.offset;
        const to = c.to - f.offset;
        if (to <= f.from || from >= f.to) continue;
        if (from >= f.from) starts.set(c, from);
        if (from >= f.from && to <= f.to && !c.partial) {
          this.reusable.push(f.offset ? { ...c, from, to } : c);
          // No edit near its start: it still starts at a cut.
          if (from === 0 || from - LINE_WINDOW >= f.from) this.uncut.add(from);
        }
        else partly.push({ chunk: c, fragment: f });
      }
    }
    // What is left of a chunk an edit went through may still help to parse it again from the same line.
    for (const piece of partly) {
      const from = starts.get(piece.chunk);
      if (from === undefined) continue;
      const lent = this.lent.get(from) ?? [];
      lent.push(piece);
      this.lent.set(from, lent);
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
    while (!this.uncut.has(this.pos) && !isCut(this.input, this.pos)) {
      const gap = this.gaps[this.gaps.length - 1];
      if (gap && gap.to === this.pos) {
        // After a gap the parse starts at the next cut instead.
        this.pos = gap.to = nextCut(this.input, this.pos);
        return null;
      }
      if (!this.done.length) break;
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
    const view = ParseContext.get()?.viewport;
    if (!force && view && !this.owner.filling && view.from - this.pos > GAP_LEAST) {
      // Nothing parsed from here to the screen: start near it, or where an earlier parse did.
      const ahead = old && old.from <= view.from ? old.from : nextCut(this.input, view.from - GAP_MARGIN);
      if (ahead > this.pos) {
        this.gaps.push({ from: this.pos, to: ahead });
        this.pos = ahead;
        return null;
      }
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
    // Only a chunk that started here was parsed as this one is, from the same line.
    for (const { chunk: c, fragment: f } of this.lent.get(from) ?? []) {
      const cFrom = c.from - f.offset;
      const cTo = c.to - f.offset;
      const a = Math.max(f.from, cFrom);
      const b = Math.min(f.to, cTo, to);
      if (a < b) out.push(new TreeFragment(a - from, b - from, c.tree, from + f.offset - c.from, a > cFrom || f.openStart, b < cTo || f.openEnd || !!c.partial));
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
      this.partial = { ...chunk, partial: true };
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
      this.partial
        ? [[chunksProp, this.done.slice()], [gapsProp, this.gaps], [partialProp, this.partial]]
        : [[chunksProp, this.done.slice()], [gapsProp, this.gaps]],
    );
  }
}

/** `inner`, parsing a document chunk by chunk so that an edit costs its own chunk, not the document. */
export class ChunkedParser extends Parser {
  readonly topType: NodeType;
  /** Set while the gaps are being filled: a parse then goes through them. */
  filling = false;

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

/** How long the editor must have been left alone before the gaps are parsed, and how long each step of it takes. */
const FILL_AFTER_MS = 400;
const FILL_STEP_MS = 6;
const FILL_PAUSE_MS = 4;

// The editor's parse state: the context holds the fragments a new parse reuses.
interface ParseState {
  context: { tree: Tree; fragments: readonly TreeFragment[]; parse: unknown };
}
const languageState = (Language as unknown as { state?: StateField<ParseState> }).state;

function unfinished(state: EditorState): boolean {
  const tree = syntaxTree(state);
  return hasGaps(tree) || tree.length < state.doc.length;
}

/**
 * Parses what `parser` left out, and the rest of the note, in short steps
 * while nobody types, and shows the result once the note is parsed whole.
 */
export function fillGaps(parser: ChunkedParser): Extension {
  return ViewPlugin.fromClass(
    class {
      private timer: ReturnType<typeof setTimeout> | null = null;
      constructor(private readonly view: EditorView) {
        this.schedule(FILL_AFTER_MS);
      }
      update(update: ViewUpdate) {
        if (update.docChanged) this.cancel();
        this.schedule(FILL_AFTER_MS);
      }
      destroy() {
        this.cancel();
      }
      private cancel() {
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = null;
      }
      private schedule(ms: number) {
        if (this.timer === null && unfinished(this.view.state)) this.timer = setTimeout(() => this.step(), ms);
      }
      private step() {
        this.timer = null;
        const { state } = this.view;
        const cx = languageState && state.field(languageState, false)?.context;
        if (!cx || !unfinished(state)) return;
        // The last parse is whole but for its gaps: the next one takes it as it is except there.
        const gaps = cx.parse ? null : cx.tree.prop(gapsProp);
        if (gaps?.length) cx.fragments = TreeFragment.applyChanges(cx.fragments, gaps.map((g) => ({ fromA: g.from, toA: g.to, fromB: g.from, toB: g.to })), 0);
        parser.filling = true;
        let done: Tree | null;
        try {
          done = ensureSyntaxTree(state, state.doc.length, FILL_STEP_MS);
        } finally {
          parser.filling = false;
        }
        if (done) this.view.dispatch({});
        else this.timer = setTimeout(() => this.step(), FILL_PAUSE_MS);
      }
    },
  );
}

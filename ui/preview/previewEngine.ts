// Incremental rendering of a note for the preview. The body is cut into
// top-level blocks; each block is parsed and rendered on its own and its
// output is reused for as long as its text and the few document-wide facts
// it depends on stay the same. Those facts are worked out for the whole
// note on every change, cheaply, so the result is the markup a render of
// the whole document would give:
// - link and footnote definitions anywhere in the note (a block is parsed
//   with the definitions it may refer to written in front of it);
// - footnote numbers and back-reference counts (renumbered per block) and
//   the footnote section (rendered once, from all the definitions);
// - heading ids and occurrence indices (counted over the whole note);
// - constructs that tie blocks together (unclosed fences, lists that go on
//   after a blank line, raw HTML open across blocks) join those blocks.
// An edit inside blocks that touch none of these facts (typing in a
// paragraph, mostly) skips the pass over the whole note: only those blocks'
// units are made again and spliced in (see `engine/splice.ts`).
//
// The engine holds one state value, which each update replaces with the one
// its steps (in `engine/`) build from it, and the caches those steps share.

import { blockStarts, firstAtLeast } from "./blockModel";
import { headingOffset, headingStartBefore, readBody } from "./engine/bodyStructure";
import { Budget } from "./engine/budget";
import { cutBlocks } from "./engine/cutting";
import { engineCaches, INITIAL_STATE, sweepAfterSplice, sweepCaches, type EngineState } from "./engine/engineState";
import { joinBlocks, readsAsOnePiece, readyBlock } from "./engine/joining";
import type { PreviewDocument, RestOfNote, UnchangedEnds } from "./engine/previewDocument";
import { renderUnits } from "./engine/rendering";
import { spliceEdit } from "./engine/splice";
import { layOutUnits } from "./engine/units";
import type { BlockInfo } from "./engine/blockStore";
import { footnoteCallsIn, unreadHead } from "./engine/unreadHead";
import { unreadDefinitions, unreadLines } from "./engine/unreadTail";
import { parseFrontMatter } from "./frontMatter";

export type { PreviewDocument, PreviewUnit, RestOfNote, UnchangedEnds } from "./engine/previewDocument";

export class PreviewEngine {
  private state: EngineState = INITIAL_STATE;
  private readonly caches = engineCaches();

  /**
   * Brings the preview up to `source`. With a time budget, work on blocks
   * not seen before stops once the budget is spent: the result then shows
   * what is ready (and the previous output of blocks still waiting) and is
   * marked incomplete; calling again with the same source carries on.
   * With `through`, only the blocks that start before that offset of the
   * source (and those they take in) are read; the rest of the note is
   * left for a later update with a larger `through` (`rest`). What is read
   * is rendered as in a whole-document render, apart from the footnote
   * section, which waits for the whole note.
   * With `from`, reading starts at the block that starts there (a heading
   * the reader goes to) and the body before it is left unread (`above`):
   * what it holds that the rest depends on is found from its text alone.
   */
  update(source: string, budgetMs = Infinity, unchanged?: UnchangedEnds, through = Infinity, from = 0): PreviewDocument {
    const state = this.state;
    const previous = state.document;
    if (
      previous &&
      previous.source === source &&
      previous.complete &&
      (previous.rest === null || previous.rest.from >= through) &&
      (previous.above === null || previous.above.to <= from)
    ) {
      return previous;
    }
    const { blocks: store, definitions } = this.caches;
    // Cutting and parsing new blocks, joining them and rendering them each
    // have a share of the time, so that a long note starts showing from
    // the top before it is all parsed.
    const budget = new Budget(budgetMs / 3);
    const started = performance.now();
    store.nextUpdate();
    const frontMatter = parseFrontMatter(source);
    const { structure, change, shown: body } = readBody(state.structure, source, frontMatter.body, unchanged);
    const truncated = body.length < frontMatter.body.length;
    const parse = structure.parse!;
    const bodyStart = source.length - frontMatter.body.length;
    const limit = through === Infinity ? Infinity : Math.max(1, firstAtLeast(parse.starts, through - bodyStart));
    const first = from <= bodyStart ? 0 : Math.min(firstAtLeast(parse.starts, from - bodyStart), Math.min(limit, parse.starts.length) - 1);
    if (!truncated && first <= 0 && state.cut.first === 0) {
      const spliced = spliceEdit(state, structure, { source, frontMatter, body, change, through }, this.caches);
      if (spliced) {
        sweepAfterSplice(this.caches, spliced);
        return this.commit(spliced);
      }
    }
    const split = cutBlocks(state.cut, parse, body, budget, change, frontMatter.body.length, limit, store, Math.max(0, first));
    const head = unreadHead(parse, body, split.first, change, store, state.unreadHead);
    // Definitions in the parts left unread count for what is read.
    const end = split.first + split.infos.length;
    const unread = split.pull ? unreadDefinitions(state.unread.definitions, parse, body, end, change, store) : null;
    const withUnread = (blocks: readonly BlockInfo[]) => [...(head?.holders ?? []), ...blocks, ...(unread?.holders ?? [])];
    const early = definitions.of(withUnread(split.infos));
    const joined = joinBlocks(split.infos, early, split.complete, new Budget(budgetMs / 3), store, split.pull);
    // Out of time, the blocks not read yet make the rest, unless some of them show their last output.
    let unreadFrom = split.complete || split.waiting.length > 0 ? split.taken : end;
    if (split.pull && joined.complete) {
      // Blocks read ahead that the last unit did not take in stay unread.
      split.infos.length = joined.end;
      unreadFrom = split.first + joined.end;
    }
    const at = blockStarts(parse, body.length)[unreadFrom];
    let lines = state.unread.lines;
    let rest: RestOfNote | null = null;
    if (at !== undefined) {
      lines = unreadLines(lines, body, at, change);
      rest = { from: bodyStart + at, to: bodyStart + body.length, lines: lines.lines };
    }
    let units = joined.units;
    const wholeNote = joined.complete && rest === null && head === null && readsAsOnePiece(units, body);
    if (wholeNote) units = [readyBlock(store, store.info(body), early)];
    const index = definitions.of(withUnread(units));
    const firstElement = units.findIndex((info) => info.opensElement);

    // Rendering takes what the cutting and joining left, and at least its share.
    const renderBudget = new Budget(Math.max(budgetMs / 3, budgetMs - (performance.now() - started)));
    const all = joined.complete ? units : [...units, ...joined.rest, ...split.waiting];
    const before = head && { calls: footnoteCallsIn(head, index), afterElements: head.opensElement };
    const pass = renderUnits(all, units.length, index, wholeNote, renderBudget, store, before);
    const complete = joined.complete && pass.finished;
    let footer = state.footer;
    if (!wholeNote) {
      // Out of time, the last section stays; it waits for the whole note to be read.
      if (complete) {
        const calls = pass.callOrder;
        footer = calls.length > 0 && rest === null && head === null ? this.caches.footers.section(calls, index, store.update) : null;
      }
      if (footer) {
        pass.texts.push("\u0000footnotes");
        pass.rendered.push(footer);
        pass.skips.push(false);
      }
    }
    const { slots, newKey } = this.caches;
    const keyed = layOutUnits(state.keyed, pass.texts, pass.rendered, pass.skips, structure.outline, slots, newKey, head?.headingCounts);
    const above = head && { from: bodyStart, to: bodyStart + head.text.length, lines: head.lines };
    const next: EngineState = {
      document: { source, frontMatter, body, outline: structure.outline, units: keyed.units, complete, truncated, rest, above },
      structure,
      cut: { body, fullLength: frontMatter.body.length, starts: split.starts, first: split.first, infos: split.infos },
      layout: {
        joined: units,
        cuts: joined.cuts,
        index,
        byBlock: !wholeNote,
        firstElementUnit: firstElement < 0 ? Infinity : firstElement,
      },
      keyed,
      footer,
      unread: { definitions: unread, lines },
      unreadHead: head,
    };
    sweepCaches(this.caches, next);
    return this.commit(next);
  }

  /** Where the last outline heading at or before `offset` of the last source starts; 0 when there is none. */
  headingStartBefore(offset: number): number {
    return headingStartBefore(this.state.structure, offset);
  }

  /** Where the outline's heading `id` starts in the last source; undefined when it has none such. */
  headingOffset(id: string): number | undefined {
    return headingOffset(this.state.structure, id);
  }

  private commit(state: EngineState): PreviewDocument {
    this.state = state;
    return state.document!;
  }
}

import { syntaxTree, type HighlightStyle } from "@codemirror/language";
import { Prec, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { Tree } from "@lezer/common";
import { highlightTree } from "@lezer/highlight";

// The usual highlighter walks the document's blocks from the top to reach
// what is on screen, on every keystroke. The editor's tree is made of
// chunks (chunkedParse.ts): here the walk starts at the chunks on screen.

/** Calls `f` with each child of the top node overlapping `from`-`to` and its position, or the whole tree when it has none. */
function piecesIn(tree: Tree, from: number, to: number, f: (piece: Tree, at: number) => void) {
  const { children, positions } = tree;
  if (!children.every((c) => c instanceof Tree && c.type.isAnonymous)) return f(tree, 0);
  // The first child ending after `from`.
  let lo = 0;
  let hi = children.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (positions[mid] + children[mid].length <= from) lo = mid + 1;
    else hi = mid;
  }
  for (let i = lo; i < children.length && positions[i] < to; i++) f(children[i] as Tree, positions[i]);
}

/** Syntax highlighting with `highlighter` for what is in view, its classes' rules with it. */
export function chunkHighlighting(highlighter: HighlightStyle): Extension {
  const marks = new Map<string, Decoration>();
  const mark = (cls: string) => {
    let m = marks.get(cls);
    if (!m) marks.set(cls, (m = Decoration.mark({ class: cls })));
    return m;
  };
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      private tree: Tree;
      constructor(view: EditorView) {
        this.tree = syntaxTree(view.state);
        this.decorations = this.build(view);
      }
      update(update: ViewUpdate) {
        const tree = syntaxTree(update.state);
        if (!update.docChanged && !update.viewportChanged && tree === this.tree) return;
        this.tree = tree;
        this.decorations = this.build(update.view);
      }
      private build(view: EditorView): DecorationSet {
        const builder = new RangeSetBuilder<Decoration>();
        for (const { from, to } of view.visibleRanges) {
          piecesIn(this.tree, from, to, (piece, at) => {
            if (piece.children.length === 0 && piece !== this.tree) return;
            highlightTree(piece, highlighter, (a, b, cls) => builder.add(a + at, b + at, mark(cls)), from - at, to - at);
          });
        }
        return builder.finish();
      }
    },
    { decorations: (v) => v.decorations },
  );
  // Outside other marks, as the usual highlighter's are.
  return [Prec.high(plugin), highlighter.module ? EditorView.styleModule.of(highlighter.module) : []];
}

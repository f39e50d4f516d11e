import type { EditorView } from "@codemirror/view";
import type { LinePane } from "../common/scrollLines";

/**
 * The editor as a pane that scrolls by lines of the note. CodeMirror knows
 * the height of every line (measured near the screen, estimated further
 * away), so nothing here reads the page's layout. The document starts as
 * far below the scroller's top as the top edge's reading line sits, so a
 * height in the document is the scroll offset that puts it at the top.
 */
export function editorLinePane(view: EditorView): LinePane {
  /** The block of lines at document height `height`, with its first and last line (from 0). */
  const blockAt = (height: number) => {
    const block = view.lineBlockAtHeight(height);
    const { doc } = view.state;
    return { block, first: doc.lineAt(block.from).number - 1, last: doc.lineAt(block.to).number - 1 };
  };
  return {
    scroller: view.scrollDOM,
    inputTarget: view.dom,
    content: view.contentDOM,
    lineAtTop() {
      const height = view.scrollDOM.scrollTop;
      const { block, first, last } = blockAt(height);
      const fraction = block.height > 0 ? Math.min(1, Math.max(0, (height - block.top) / block.height)) : 0;
      // A folded stretch is one block of several lines.
      return first + fraction * (last - first + 1);
    },
    offsetOfLine(line) {
      const { doc } = view.state;
      const number = Math.min(doc.lines, Math.max(1, Math.floor(line) + 1));
      const block = view.lineBlockAt(doc.line(number).from);
      const first = doc.lineAt(block.from).number - 1;
      const last = doc.lineAt(block.to).number - 1;
      const fraction = Math.min(1, Math.max(0, (line - first) / (last - first + 1)));
      return block.top + fraction * block.height;
    },
  };
}

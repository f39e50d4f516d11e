import type { ReactNode } from "react";
import { hastToReact } from "./hastToReact";
import type { RenderedBlock } from "./pipeline";
import { blockComponents } from "./previewComponents";

/**
 * React elements of rendered blocks, made once per block output and kept
 * while the preview shows it: an unchanged block is never converted again.
 */
export class BlockContents {
  private contents = new Map<number, ReactNode>();

  /** The elements of `block`, whose tree must still be there the first time. */
  of(block: RenderedBlock): ReactNode {
    let content = this.contents.get(block.id);
    if (content === undefined) {
      content = block.hast ? hastToReact(block.hast, blockComponents) : null;
      this.contents.set(block.id, content);
    }
    return content;
  }

  has(id: number): boolean {
    return this.contents.has(id);
  }

  /** Forgets every block output but those in `ids`. */
  keepOnly(ids: ReadonlySet<number>): void {
    if (this.contents.size <= ids.size) return;
    for (const id of this.contents.keys()) if (!ids.has(id)) this.contents.delete(id);
  }
}

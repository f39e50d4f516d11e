import type { OutlineHeading } from "./outline";

/**
 * The ids inside the band and the position of each observed heading. The
 * active entry is the topmost heading in the band; an empty band keeps the
 * last one (reading a long section with no heading in view).
 */
export class HeadingBand {
  private readonly inside = new Set<string>();

  constructor(private readonly positions: ReadonlyMap<string, number>) {}

  /** Applies one observer report; the id to make active, or null to keep the current one. */
  report(entries: readonly { id: string; inBand: boolean }[]): string | null {
    for (const { id, inBand } of entries) {
      if (inBand) this.inside.add(id);
      else this.inside.delete(id);
    }
    let best: string | null = null;
    let bestPosition = Infinity;
    for (const id of this.inside) {
      const position = this.positions.get(id) ?? Infinity;
      if (position < bestPosition) {
        best = id;
        bestPosition = position;
      }
    }
    return best;
  }
}

/**
 * The previous outline when the headings did not change, so that typing in
 * a paragraph neither re-renders the map's list nor restarts its observer.
 */
export function sameOutline(a: readonly OutlineHeading[], b: readonly OutlineHeading[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i].id !== b[i].id || a[i].level !== b[i].level || a[i].text !== b[i].text) return false;
  }
  return true;
}

/** First element with each id under `root`, without looking outside it. */
export function elementsById(root: Element): Map<string, Element> {
  const found = new Map<string, Element>();
  for (const element of root.querySelectorAll("[id]")) {
    if (!found.has(element.id)) found.set(element.id, element);
  }
  return found;
}

export const entryIndent = (level: number) => 12 + (level - 1) * 12;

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

export const entryIndent = (level: number) => 12 + (level - 1) * 12;

/**
 * Time for the work on blocks of one round, counted from the first piece
 * of it: the passes over the whole note that come before (parsing its block
 * structure, finding what changed) must not leave a round with no time for
 * the blocks themselves. One piece of work is always allowed.
 */
export class Budget {
  private deadline = Infinity;

  constructor(private readonly ms: number) {}

  allows(): boolean {
    return performance.now() <= this.deadline;
  }

  spent() {
    if (this.deadline === Infinity) this.deadline = performance.now() + this.ms;
  }
}

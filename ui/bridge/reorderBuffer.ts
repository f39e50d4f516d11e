/**
 * Hands messages on in index order whatever order they arrive in. Indexes
 * start at 0; a message whose index was already passed is dropped.
 */
export class ReorderBuffer<T> {
  private next = 0;
  private readonly waiting = new Map<number, T>();

  constructor(private readonly emit: (message: T) => void) {}

  push(index: number, message: T): void {
    if (index < this.next || this.waiting.has(index)) return;
    this.waiting.set(index, message);
    while (this.waiting.has(this.next)) {
      const m = this.waiting.get(this.next) as T;
      this.waiting.delete(this.next);
      this.next++;
      this.emit(m);
    }
  }
}

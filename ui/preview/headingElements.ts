/**
 * The preview's heading elements by id, registered by the headings as they
 * mount: the document map finds and observes them here instead of searching
 * the page, which on a long note costs more than the change it follows.
 */
export class HeadingElements {
  private readonly byId = new Map<string, Element>();
  private readonly listeners = new Set<() => void>();
  private pending = false;

  get(id: string): Element | undefined {
    return this.byId.get(id);
  }

  add(id: string, element: Element): void {
    this.byId.set(id, element);
    this.changed();
  }

  /** Forgets `element` under `id`, unless another element has taken the id since. */
  remove(id: string, element: Element | null): void {
    if (element === null || this.byId.get(id) !== element) return;
    this.byId.delete(id);
    this.changed();
  }

  /** Told once after a batch of registrations (a commit), not per heading. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed() {
    if (this.pending) return;
    this.pending = true;
    queueMicrotask(() => {
      this.pending = false;
      for (const listener of [...this.listeners]) listener();
    });
  }
}

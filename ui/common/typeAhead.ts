// Keys typed while the place they are meant for is not there yet: a note
// still loading after quick open, a name field that appears once the new
// note exists. They are held and handed to that place when it comes, so a
// user who types at once loses nothing and writes nothing into the wrong note.

// Held at most this long: a place that never comes must not swallow the keyboard.
const HOLD_MS = 3000;

export class TypeAhead {
  private held: string[] = [];
  private holding = false;
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly target: Pick<Window, "addEventListener" | "removeEventListener"> = window) {}

  /** From now on printable keys, Enter and Backspace are held instead of reaching the page. */
  start(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.stopHolding(), HOLD_MS);
    if (this.holding) return;
    this.holding = true;
    this.held = [];
    this.target.addEventListener("keydown", this.onKeyDown, true);
  }

  /** Stops holding and gives what was typed meanwhile ("\n" for Enter). */
  take(): string {
    this.stopHolding();
    const text = this.held.join("");
    this.held = [];
    return text;
  }

  /**
   * The keys up to the first Enter, for a one-line field. With an Enter the
   * rest stays held for whatever comes after the field; without one,
   * holding stops.
   */
  takeLine(): { text: string; ended: boolean } {
    const all = this.held.join("");
    const end = all.indexOf("\n");
    if (end < 0) return { text: this.take(), ended: false };
    this.held = [...all.slice(end + 1)];
    this.start();
    return { text: all.slice(0, end), ended: true };
  }

  private stopHolding(): void {
    clearTimeout(this.timer);
    if (!this.holding) return;
    this.holding = false;
    this.target.removeEventListener("keydown", this.onKeyDown, true);
  }

  private readonly onKeyDown = (e: Event) => {
    const key = e as KeyboardEvent;
    if (key.ctrlKey || key.metaKey || key.altKey || key.isComposing) return;
    if ([...key.key].length === 1) this.held.push(key.key);
    else if (key.key === "Enter") this.held.push("\n");
    else if (key.key === "Backspace") this.held.pop();
    else return;
    key.preventDefault();
    key.stopPropagation();
  };
}

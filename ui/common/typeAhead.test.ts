// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { TypeAhead } from "./typeAhead";

const press = (key: string, init: KeyboardEventInit = {}) => {
  const e = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(e);
  return e;
};

afterEach(() => vi.useRealTimers());

describe("keys typed before their place exists", () => {
  it("are held from start to take, with Enter and Backspace, and never reach the page", () => {
    const reached = vi.fn();
    document.body.addEventListener("keydown", reached);
    const ahead = new TypeAhead();
    press("x");
    ahead.start();
    const held = ["c", "i", "a", "o", "Backspace", "o", "🌱", "Enter", "b"].map((k) => press(k));
    expect(held.every((e) => e.defaultPrevented)).toBe(true);
    expect(ahead.take()).toBe("ciao🌱\nb");
    press("y");
    expect(reached.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(["x", "y"]);
    document.body.removeEventListener("keydown", reached);
  });

  it("gives a one-line field the keys up to Enter and keeps the rest held for what comes next", () => {
    const ahead = new TypeAhead();
    ahead.start();
    for (const k of ["p", "i", "Enter", "t", "x"]) press(k);
    expect(ahead.takeLine()).toEqual({ text: "pi", ended: true });
    expect(press("y").defaultPrevented).toBe(true);
    expect(ahead.take()).toBe("txy");
    ahead.start();
    press("z");
    expect(ahead.takeLine()).toEqual({ text: "z", ended: false });
    expect(press("w").defaultPrevented).toBe(false);
  });

  it("lets shortcuts, arrows and Escape through", () => {
    const ahead = new TypeAhead();
    ahead.start();
    expect([press("s", { ctrlKey: true }), press("k", { metaKey: true }), press("ArrowDown"), press("Escape")].some((e) => e.defaultPrevented)).toBe(false);
    expect(ahead.take()).toBe("");
  });

  it("stops holding on its own when the place never comes, keeping what it held", () => {
    vi.useFakeTimers();
    const ahead = new TypeAhead();
    ahead.start();
    press("a");
    vi.advanceTimersByTime(3001);
    expect(press("b").defaultPrevented).toBe(false);
    expect(ahead.take()).toBe("a");
  });
});

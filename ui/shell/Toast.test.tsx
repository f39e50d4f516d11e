// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Toast } from "./Toast";

const box = () => document.querySelector<HTMLElement>("[data-toast]");
const shown = () => box()?.className.includes("opacity-100") ?? false;

// The app's single message slot, with a way to set it from the test.
function Slot(props: { control: { set?: (m: string | null) => void; other?: () => void }; onDismissed: () => void }) {
  const [message, setMessage] = useState<string | null>(null);
  const [, setOther] = useState(0);
  props.control.set = setMessage;
  props.control.other = () => setOther((n) => n + 1);
  return (
    <Toast
      message={message}
      onDismissed={() => {
        props.onDismissed();
        setMessage(null);
      }}
    />
  );
}

describe("Toast", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] }));
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  function setup() {
    const control: { set?: (m: string | null) => void; other?: () => void } = {};
    const dismissed = vi.fn();
    render(<Slot control={control} onDismissed={dismissed} />);
    return { set: (m: string | null) => act(() => control.set!(m)), rerender: () => act(() => control.other!()), dismissed };
  }
  const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

  it("keeps only an empty polite live region in the page while there is no message", () => {
    setup();
    const region = document.body.querySelector("[role=status]")!;
    expect(region.getAttribute("aria-live")).toBe("polite");
    expect(region.textContent).toBe("");
    expect(box()).toBeNull();
  });

  it("fades in, stays three seconds, fades out and then clears the slot", () => {
    const t = setup();
    t.set("Risposta copiata.");
    expect(box()!.textContent).toBe("Risposta copiata.");
    expect(shown()).toBe(false);
    advance(40);
    expect(shown()).toBe(true);
    advance(2960);
    expect(shown()).toBe(false);
    expect(t.dismissed).not.toHaveBeenCalled();
    advance(220);
    expect(t.dismissed).toHaveBeenCalledTimes(1);
    expect(box()).toBeNull();
  });

  it("a new message replaces the current one at once and gets its own full time", () => {
    const t = setup();
    t.set("uno");
    advance(2500);
    t.set("due");
    expect(box()!.textContent).toBe("due");
    expect(shown()).toBe(true);
    advance(2900);
    expect(shown()).toBe(true);
    expect(t.dismissed).not.toHaveBeenCalled();
    advance(320);
    expect(t.dismissed).toHaveBeenCalledTimes(1);
  });

  it("re-renders of the parent do not restart the timers", () => {
    const t = setup();
    t.set("HTML esportato.");
    for (let i = 0; i < 30; i++) {
      advance(100);
      t.rerender();
    }
    advance(220);
    expect(t.dismissed).toHaveBeenCalledTimes(1);
  });

  it("lets clicks through beside the message box", () => {
    const t = setup();
    t.set("x");
    const strip = document.body.querySelector<HTMLElement>("[role=status]")!;
    expect(strip.getAttribute("aria-live")).toBe("polite");
    expect(strip.className).toContain("pointer-events-none");
    expect(box()!.className).toContain("pointer-events-auto");
  });
});

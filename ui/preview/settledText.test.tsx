// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useSettledText } from "./MarkdownPreview";

function Shown({ source }: { source: string }) {
  return <output>{useSettledText(source, 12, 300)}</output>;
}

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("useSettledText", () => {
  it("follows short notes at once and long ones when typing pauses", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<Shown source="short" />);
    const shown = () => container.textContent;
    rerender(<Shown source="still short" />);
    expect(shown()).toBe("still short");
    // Becoming long shows at once; typing on waits for a pause.
    rerender(<Shown source="now it is long" />);
    expect(shown()).toBe("now it is long");
    rerender(<Shown source="now it is longer" />);
    act(() => vi.advanceTimersByTime(200));
    rerender(<Shown source="now it is longer still" />);
    act(() => vi.advanceTimersByTime(200));
    expect(shown()).toBe("now it is long");
    act(() => vi.advanceTimersByTime(100));
    expect(shown()).toBe("now it is longer still");
    rerender(<Shown source="tiny" />);
    expect(shown()).toBe("tiny");
  });
});

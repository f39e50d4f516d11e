import { describe, expect, it } from "vitest";
import { rowWindow, scrollToShow } from "./listWindow";

describe("rowWindow", () => {
  it.each([
    { at: "the top", scrollTop: 0, expected: { start: 0, end: 15 } },
    { at: "the middle", scrollTop: 28 * 500, expected: { start: 495, end: 515 } },
    { at: "the end", scrollTop: 28 * 9995, expected: { start: 9990, end: 10000 } },
    { at: "a row's middle", scrollTop: 28 * 500 + 14, expected: { start: 495, end: 516 } },
  ])("draws the rows in view and a margin at $at, never past either end", ({ scrollTop, expected }) => {
    expect(rowWindow(scrollTop, 280, 28, 10000, 5)).toEqual(expected);
  });

  it("draws nothing of an empty list and every row of a list shorter than the view", () => {
    expect(rowWindow(0, 280, 28, 0)).toEqual({ start: 0, end: 0 });
    expect(rowWindow(0, 280, 28, 4)).toEqual({ start: 0, end: 4 });
  });
});

describe("scrollToShow", () => {
  // Rows of 32 px below 4 px of padding, in a view 320 px high scrolled to 640.
  it.each([
    { row: "already in view stays put", index: 25, expected: 640 },
    { row: "whole at the top's edge stays put", index: 20, expected: 640 },
    { row: "partly above comes to the top", index: 19, expected: 4 + 19 * 32 },
    { row: "partly below comes up to the bottom", index: 29, expected: 4 + 30 * 32 - 320 },
    { row: "far below comes up to the bottom", index: 90, expected: 4 + 91 * 32 - 320 },
    { row: "the first, far above, shows the padding's end", index: 0, expected: 4 },
  ])("a row $row", ({ index, expected }) => {
    expect(scrollToShow(index, 32, 640, 320, 4)).toBe(expected);
  });

  it("keeps every row it scrolls to whole in the view", () => {
    let top = 0;
    for (const index of [0, 5, 40, 39, 12, 99, 98, 0]) {
      top = scrollToShow(index, 32, top, 300, 4);
      expect(4 + index * 32).toBeGreaterThanOrEqual(top);
      expect(4 + (index + 1) * 32).toBeLessThanOrEqual(top + 300);
    }
  });
});

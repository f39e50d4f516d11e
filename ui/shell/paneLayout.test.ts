import { describe, expect, it } from "vitest";
import { fitPanes, type LayoutInput, type PaneSizes } from "./paneLayout";

const even: PaneSizes = { sidebarWidth: 256, editorShare: 50, rightWidth: null };
const split = { editor: true, preview: true };

describe("fitting the panes to the window", () => {
  it.each<[string, LayoutInput, Partial<ReturnType<typeof fitPanes>>]>([
    ["the map sits beside an even split", { windowWidth: 1400, sizes: even, ...split, right: "map" }, { sidebar: 256, right: 240, content: 904, editor: 452, rightOverlays: false }],
    ["the runner leaves the preview a readable half", { windowWidth: 1400, sizes: even, ...split, right: "runner" }, { right: 380, content: 764, editor: 382, rightOverlays: false }],
    // 1400 × 0.58 would leave 332 px for editor and preview: it lies over the preview instead, never over the editor.
    ["the runner's wide tabs lie over the preview", { windowWidth: 1400, sizes: even, ...split, right: "runner-wide" }, { content: 1144, editor: 572, right: 572, rightOverlays: true }],
    ["a narrow window puts the runner over the preview", { windowWidth: 1000, sizes: even, ...split, right: "runner" }, { content: 744, editor: 372, right: 372, rightOverlays: true }],
    ["the user's width wins over the wide tabs' default", { windowWidth: 1600, sizes: { ...even, rightWidth: 500 }, ...split, right: "runner-wide" }, { right: 500, rightOverlays: false }],
    ["a tiny share still leaves the editor its minimum", { windowWidth: 1400, sizes: { ...even, editorShare: 5 }, ...split, right: null }, { editor: 280 }],
    ["a huge share still leaves the preview its minimum", { windowWidth: 1400, sizes: { ...even, editorShare: 99 }, ...split, right: null }, { editor: 1144 - 360 }],
    ["a stored sidebar wider than allowed is held to its maximum", { windowWidth: 1600, sizes: { ...even, sidebarWidth: 2000 }, ...split, right: null }, { sidebar: 480 }],
    ["a small window narrows the sidebar to leave an editor", { windowWidth: 600, sizes: { ...even, sidebarWidth: 480 }, ...split, right: null }, { sidebar: 320 }],
    ["the editor alone fills the row beside the runner", { windowWidth: 1400, sizes: even, editor: true, preview: false, right: "runner" }, { editor: null, content: 764, rightOverlays: false }],
    ["a right panel below its minimum is widened to it", { windowWidth: 1400, sizes: { ...even, rightWidth: 40 }, ...split, right: "map" }, { right: 220 }],
  ])("%s", (_, input, expected) => {
    expect(fitPanes(input)).toMatchObject(expected);
  });

  it("never gives the panes more than the window holds", () => {
    for (let windowWidth = 400; windowWidth <= 2600; windowWidth += 37) {
      for (const right of ["map", "search", "runner", "runner-wide", null] as const) {
        for (const editorShare of [0, 15, 50, 85, 100]) {
          const l = fitPanes({ windowWidth, sizes: { sidebarWidth: 300, editorShare, rightWidth: null }, ...split, right });
          expect(l.sidebar + l.content + (l.rightOverlays || l.right === null ? 0 : l.right)).toBe(windowWidth);
          expect(l.editor!).toBeLessThanOrEqual(l.content);
          if (l.rightOverlays) expect(l.right!).toBeLessThanOrEqual(Math.max(220, l.content - l.editor!));
        }
      }
    }
  });
});

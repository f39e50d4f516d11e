import { describe, expect, it } from "vitest";
import { visibleSidePanel } from "./SidePanels";

describe("visibleSidePanel", () => {
  it.each([
    ["map", "split", "map"],
    ["map", "preview", "map"],
    ["map", "editor", null],
    ["runner", "editor", "runner"],
    ["runner", "preview", "runner"],
    ["none", "split", null],
  ] as const)("panel %s in view %s shows %s", (panel, view, shown) => {
    expect(visibleSidePanel(panel, view)).toBe(shown);
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { SlashMenu, slashMenuPosition } from "./SlashMenu";
import type { SlashTrigger } from "../editor/slashTrigger";
import type { PaletteCommand } from "./paletteCommands";
import { motionlessMouseMove, paletteCommands as commands } from "./testSupport/paletteFixtures";

describe("slashMenuPosition", () => {
  // Window 1000 × 800 unless stated; the menu is assumed 280 px tall, 288 wide.
  it.each([
    ["below the line when it fits", { left: 100, top: 80, bottom: 100 }, 1000, 800, { top: 104, left: 100 }],
    ["below when it ends exactly at the bottom margin", { left: 0, top: 490, bottom: 508 }, 1000, 800, { top: 512, left: 0 }],
    ["above when one pixel short", { left: 0, top: 491, bottom: 509 }, 1000, 800, { top: 207, left: 0 }],
    ["above, but never closer than 8 px to the top", { left: 0, top: 200, bottom: 220 }, 1000, 300, { top: 8, left: 0 }],
    ["moved left to end 8 px before the right edge", { left: 900, top: 0, bottom: 20 }, 1000, 800, { top: 24, left: 704 }],
    ["kept at the slash when there is room to the right", { left: 704, top: 0, bottom: 20 }, 1000, 800, { top: 24, left: 704 }],
  ])("%s", (_name, coords, width, height, expected) => {
    expect(slashMenuPosition(coords, width, height)).toEqual(expected);
  });
});

const trig = (query: string, coords: SlashTrigger["coords"] = { left: 50, top: 60, bottom: 80 }): SlashTrigger => ({
  query,
  from: 10,
  to: 11 + query.length,
  coords,
});

let editor: HTMLDivElement;
let editorKeys: string[];

beforeEach(() => {
  Element.prototype.scrollIntoView = () => {};
  // Stands in for the editor's content element, below the document.
  editor = document.createElement("div");
  editor.tabIndex = 0;
  document.body.appendChild(editor);
  editorKeys = [];
  editor.addEventListener("keydown", (e) => editorKeys.push(e.key));
});
afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
  vi.useRealTimers();
});

function setup(trigger: SlashTrigger | null) {
  const onPick = vi.fn<(c: PaletteCommand) => void>();
  const onClose = vi.fn();
  const utils = render(<SlashMenu trigger={trigger} commands={commands} onPick={onPick} onClose={onClose} />);
  const update = (t: SlashTrigger | null) =>
    utils.rerender(<SlashMenu trigger={t} commands={commands} onPick={onPick} onClose={onClose} />);
  return { onPick, onClose, update };
}

const items = () => [...document.querySelectorAll<HTMLButtonElement>("#slash-menu-root button")];
const labelsShown = () => items().map((b) => b.querySelector("span span")!.textContent);
const selectedIndex = () => items().findIndex((b) => b.className.includes("bg-emerald-500/10"));
/** Presses a key in the editor; true when the default action survived. */
const press = (k: string) => fireEvent.keyDown(editor, { key: k });

describe("SlashMenu", () => {
  it("renders nothing without a trigger or without coordinates", () => {
    const { update } = setup(null);
    expect(document.getElementById("slash-menu-root")).toBeNull();
    update(trig("", null));
    expect(document.getElementById("slash-menu-root")).toBeNull();
  });

  it("shows the first 20 commands for an empty query: the prompt blocks and the structure snippets", () => {
    setup(trig(""));
    expect(items().map((b) => b.textContent)).toHaveLength(20);
    expect(labelsShown()).toEqual(commands.slice(0, 20).map((c) => c.label));
    expect(items()[0].textContent).toBe("SystemPrompt blocks");
    expect(selectedIndex()).toBe(0);
    const root = document.getElementById("slash-menu-root")!;
    expect(root.parentElement).toBe(document.body);
    expect(root.style.cssText).toContain("z-index: 40");
    expect(root.style.width).toBe("288px");
    expect(root.style.top).toBe("84px");
  });

  it("keeps the cut at 20 when more than 20 commands match", () => {
    setup(trig("a"));
    expect(items()).toHaveLength(20);
  });

  it("filters by the query, and Enter picks without reaching the editor", () => {
    const { onPick } = setup(trig("tab"));
    expect(labelsShown()).toEqual(["Tabella"]);
    expect(press("Enter")).toBe(false);
    expect(onPick).toHaveBeenCalledWith(commands.find((c) => c.id === "st-table"));
    expect(editorKeys).toEqual([]);
  });

  it("has the editor name the menu and its selected row for assistive technology while it is open", () => {
    editor.className = "cm-content";
    const { update } = setup(trig(""));
    const named = () => {
      const id = editor.getAttribute("aria-activedescendant");
      const option = id === null ? null : document.getElementById(id);
      return { controls: editor.getAttribute("aria-controls"), option: option && items().indexOf(option as HTMLButtonElement), selected: option?.getAttribute("aria-selected") };
    };
    expect(named()).toEqual({ controls: "slash-menu-root", option: 0, selected: "true" });
    press("ArrowDown");
    press("ArrowDown");
    expect(named()).toEqual({ controls: "slash-menu-root", option: 2, selected: "true" });
    expect(selectedIndex()).toBe(2);
    // Nothing matches: the menu stays, naming no row.
    update(trig("zzzz-nessuno"));
    expect(named()).toEqual({ controls: "slash-menu-root", option: null, selected: undefined });
    update(null);
    expect(editor.hasAttribute("aria-controls")).toBe(false);
    expect(editor.hasAttribute("aria-activedescendant")).toBe(false);
  });

  it("moves with the arrows without wrapping, and lets other keys through to the editor", () => {
    const { onPick } = setup(trig("callout"));
    expect(labelsShown()).toEqual(["Callout: nota", "Callout: warning", "Callout: tip", "ASCII: callout / nota"]);
    press("ArrowUp");
    expect(selectedIndex()).toBe(0);
    for (let i = 0; i < 5; i++) press("ArrowDown");
    expect(selectedIndex()).toBe(3);
    press("ArrowUp");
    expect(press("x")).toBe(true);
    expect(editorKeys).toEqual(["x"]);
    press("Enter");
    expect(onPick.mock.calls[0][0].id).toBe("st-callout-tip");
  });

  it("selects the first match again when the query changes", () => {
    const { update } = setup(trig("c"));
    press("ArrowDown");
    press("ArrowDown");
    expect(selectedIndex()).toBe(2);
    update(trig("ca"));
    expect(selectedIndex()).toBe(0);
  });

  it("with no match shows the notice; Enter reaches the editor, Escape still closes", () => {
    const { onPick, onClose } = setup(trig("zzz"));
    expect(screen.getByText('Nessun comando per "/zzz".')).toBeTruthy();
    expect(press("Enter")).toBe(true);
    expect(press("ArrowDown")).toBe(true);
    expect(editorKeys).toEqual(["Enter", "ArrowDown"]);
    expect(onPick).not.toHaveBeenCalled();
    expect(press("Escape")).toBe(false);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("handles keys while the trigger has no coordinates and nothing is drawn", () => {
    const { onPick, onClose } = setup(trig("tab", null));
    press("Enter");
    expect(onPick.mock.calls[0][0].id).toBe("st-table");
    press("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stops handling keys once the trigger is gone", () => {
    const { onClose, update } = setup(trig(""));
    update(null);
    expect(press("Escape")).toBe(true);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("selects under the moving pointer, picks on click and keeps the focus in the editor", () => {
    const { onPick } = setup(trig(""));
    const third = items()[2];
    // The menu opening under a resting pointer moves nothing.
    fireEvent(third, motionlessMouseMove());
    expect(selectedIndex()).toBe(0);
    fireEvent.mouseMove(third);
    expect(selectedIndex()).toBe(2);
    expect(fireEvent.mouseDown(third)).toBe(false);
    fireEvent.click(third);
    expect(onPick).toHaveBeenCalledWith(commands[2]);
  });

  it("closes on a press outside the menu, listening only from the turn after it opened", () => {
    vi.useFakeTimers();
    const { onClose } = setup(trig(""));
    fireEvent.mouseDown(editor);
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.runAllTimers());
    fireEvent.mouseDown(items()[1]);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(editor);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

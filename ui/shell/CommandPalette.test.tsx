// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { CommandPalette } from "./CommandPalette";
import type { PaletteCommand } from "./paletteCommands";
import { motionlessMouseMove, paletteCommands as commands } from "./testSupport/paletteFixtures";

const scrolled: Element[] = [];
beforeEach(() => {
  scrolled.length = 0;
  // jsdom has no layout; record which row was asked to scroll into view.
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolled.push(this);
  };
});
afterEach(cleanup);

function setup(open = true) {
  const onClose = vi.fn();
  const onPick = vi.fn<(c: PaletteCommand) => void>();
  const utils = render(<CommandPalette open={open} commands={commands} onClose={onClose} onPick={onPick} />);
  const rerender = (nextOpen: boolean) =>
    utils.rerender(<CommandPalette open={nextOpen} commands={commands} onClose={onClose} onPick={onPick} />);
  return { onClose, onPick, rerender };
}

const input = () => screen.getByPlaceholderText("Cerca snippet, template, ASCII, azioni…") as HTMLInputElement;
const rows = () => [...document.querySelectorAll<HTMLButtonElement>("[data-cmd-idx]")];
const selectedLabel = () => rows().find((r) => r.className.includes("bg-emerald-500/10"))?.textContent ?? null;
const key = (k: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(input(), { key: k, ...init });
const typeQuery = (q: string) => fireEvent.change(input(), { target: { value: q } });

describe("CommandPalette", () => {
  it("renders nothing while closed", () => {
    setup(false);
    expect(document.body.textContent).toBe("");
  });

  it("shows every command under its group, rows numbered in display order, the first selected", () => {
    setup();
    const r = rows();
    expect(r).toHaveLength(commands.length);
    expect(r.map((x) => Number(x.dataset.cmdIdx))).toEqual(commands.map((_, i) => i));
    expect(r[0].textContent).toContain("System");
    expect(selectedLabel()).toContain("System");
    expect(screen.getByText("Prompt blocks")).toBeTruthy();
    expect(screen.getByText("↵ inserisci")).toBeTruthy();
  });

  it("focuses the input on the next turn after opening", async () => {
    vi.useFakeTimers();
    try {
      setup();
      expect(document.activeElement).not.toBe(input());
      act(() => vi.runAllTimers());
      expect(document.activeElement).toBe(input());
    } finally {
      vi.useRealTimers();
    }
  });

  it("moves with the arrows, stopping at both ends, and picks with Enter", () => {
    const { onPick } = setup();
    typeQuery("esporta");
    expect(rows().map((r) => r.textContent)).toEqual([
      expect.stringContaining("Esporta come HTML"),
      expect.stringContaining("Esporta come PDF"),
    ]);
    key("ArrowUp");
    expect(selectedLabel()).toContain("HTML");
    key("ArrowDown");
    key("ArrowDown");
    expect(selectedLabel()).toContain("PDF");
    expect(scrolled.at(-1)).toBe(rows()[1]);
    key("Enter");
    expect(onPick).toHaveBeenCalledTimes(1);
    expect(onPick.mock.calls[0][0].id).toBe("act-export-pdf");
  });

  it("names the selected row to assistive technology as the field's active option, through moves and queries", () => {
    setup();
    const field = input();
    const listbox = document.getElementById(field.getAttribute("aria-controls")!)!;
    expect(field.getAttribute("role")).toBe("combobox");
    expect(field.getAttribute("aria-label")).toBe("Command Palette");
    expect(listbox.getAttribute("role")).toBe("listbox");
    const active = () => {
      const id = field.getAttribute("aria-activedescendant");
      const option = id === null ? null : document.getElementById(id);
      // The option named is inside the list, is an option, and is the one drawn selected.
      return option && { inList: listbox.contains(option), role: option.getAttribute("role"), selected: option.getAttribute("aria-selected"), label: option.textContent };
    };
    const steps: [string, () => void][] = [
      ["opened", () => {}],
      ["down", () => key("ArrowDown")],
      ["down again", () => key("ArrowDown")],
      ["up", () => key("ArrowUp")],
      ["query", () => typeQuery("esporta")],
    ];
    for (const [step, act] of steps) {
      act();
      expect(active(), step).toEqual({ inList: true, role: "option", selected: "true", label: selectedLabel() });
    }
    // Nothing matches: no option is named.
    typeQuery("zzzz-nessuno");
    expect(field.hasAttribute("aria-activedescendant")).toBe(false);
  });

  it("prevents the default action of its four keys only", () => {
    setup();
    const outcomes = ["ArrowDown", "ArrowUp", "Enter", "Escape", "a", "Home"].map((k) => [k, key(k)]);
    // fireEvent returns false when the default was prevented.
    expect(outcomes).toEqual([
      ["ArrowDown", false], ["ArrowUp", false], ["Enter", false], ["Escape", false], ["a", true], ["Home", true],
    ]);
  });

  it("resets the selection on every query change", () => {
    setup();
    key("ArrowDown");
    key("ArrowDown");
    expect(selectedLabel()).toContain("Instructions");
    typeQuery("t");
    expect(rows()[0].className).toContain("bg-emerald-500/10");
  });

  it("with no match shows the empty line, and Down and Enter do nothing until a query matches again", () => {
    const { onPick } = setup();
    typeQuery("nessuna-corrispondenza");
    expect(screen.getByText("Nessun risultato.")).toBeTruthy();
    key("ArrowDown");
    key("Enter");
    expect(onPick).not.toHaveBeenCalled();
    typeQuery("salva");
    key("Enter");
    expect(onPick.mock.calls[0][0].id).toBe("act-save");
  });

  it("closes on Escape without picking", () => {
    const { onClose, onPick } = setup();
    key("Escape");
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(onPick).not.toHaveBeenCalled();
  });

  it("keeps its keys from listeners further down the window, such as a dialog underneath", () => {
    setup();
    const underneath = vi.fn();
    window.addEventListener("keydown", underneath);
    try {
      key("Escape");
      key("Enter");
      key("x");
      expect(underneath.mock.calls.map(([e]) => (e as KeyboardEvent).key)).toEqual(["x"]);
    } finally {
      window.removeEventListener("keydown", underneath);
    }
  });

  it("selects a row under the moving pointer and picks it on click", () => {
    const { onPick } = setup();
    const target = rows()[5];
    // The web view's mouse move for a list scrolled under a resting pointer.
    fireEvent(target, motionlessMouseMove());
    expect(rows()[0].className).toContain("bg-emerald-500/10");
    fireEvent.mouseMove(target);
    expect(target.className).toContain("bg-emerald-500/10");
    fireEvent.click(target);
    expect(onPick).toHaveBeenCalledWith(commands[5]);
  });

  it("closes on a click on the dim layer, not inside the panel nor after a drag out of it", () => {
    const { onClose } = setup();
    const panel = screen.getByRole("dialog");
    const layer = panel.parentElement!;
    fireEvent.mouseDown(panel);
    fireEvent.click(panel);
    fireEvent.mouseDown(input());
    fireEvent.click(layer); // press in the input, release on the layer
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(layer);
    fireEvent.click(layer);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("starts every opening with an empty query and the first row selected", () => {
    const { rerender } = setup();
    typeQuery("pdf");
    rerender(false);
    rerender(true);
    expect(input().value).toBe("");
    expect(rows()).toHaveLength(commands.length);
    expect(selectedLabel()).toContain("System");
  });

  it("stops listening to keys once closed", () => {
    const { rerender, onClose } = setup();
    rerender(false);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();
  });
});

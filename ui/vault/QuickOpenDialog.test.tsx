// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { PICKER_ROW_HEIGHT } from "../common/PickerDialog";
import { noteItems, rankNotes } from "./quickOpen";
import { QuickOpenDialog } from "./QuickOpenDialog";
import type { VaultEntry } from "./vault";

afterEach(cleanup);

// 300 notes in three folders; an empty query lists the first 100 in the tree's order.
const entries: VaultEntry[] = ["alfa", "beta", "gamma"].map((f) => ({
  name: f,
  path: `/v/${f}`,
  isDirectory: true,
  children: Array.from({ length: 100 }, (_, i) => ({ name: `${f}-${i}.md`, path: `/v/${f}/${f}-${i}.md`, isDirectory: false })),
}));
const notes = noteItems(entries);
const ROW = PICKER_ROW_HEIGHT.dense;
// jsdom lays nothing out: the list is taken to be this high until measured.
const VIEW = 800;

function setup() {
  const onPick = vi.fn<(path: string) => void>();
  render(<QuickOpenDialog open notes={notes} recent={[]} onPick={onPick} onClose={() => {}} />);
  return { onPick };
}

const input = () => screen.getByPlaceholderText("Cerca una nota per nome…");
const list = () => input().closest('[role="dialog"]')!.querySelector<HTMLElement>(".overflow-y-auto")!;
const drawn = () => [...document.querySelectorAll<HTMLElement>("[data-note-idx]")];
const indices = () => drawn().map((r) => Number(r.dataset.noteIdx));
const selected = () => drawn().filter((r) => r.className.includes("bg-emerald-500/10"));
const press = (key: string, times = 1) => {
  for (let i = 0; i < times; i++) fireEvent.keyDown(input(), { key });
};
const scrollListTo = (top: number) => {
  list().scrollTop = top;
  fireEvent.scroll(list());
};
/** Whether row `index` lies whole inside the list's view. */
const inView = (index: number) => {
  const top = 4 + index * ROW;
  return top >= list().scrollTop && top + ROW <= list().scrollTop + VIEW;
};

describe("QuickOpenDialog with a long list", () => {
  it("draws only the rows in view and a margin, each naming its place and its note", () => {
    setup();
    const rows = drawn();
    expect(rows.length).toBeGreaterThan(VIEW / ROW);
    expect(rows.length).toBeLessThan(60);
    expect(indices()).toEqual(rows.map((_, i) => i));
    expect(rows.map((r) => r.dataset.notePath)).toEqual(notes.slice(0, rows.length).map((n) => n.path));
    // The room of the rows not drawn is kept below them, so the scroll bar spans the whole list.
    const spacer = rows[0].parentElement!;
    expect(spacer.style.paddingBottom).toBe(`${(100 - rows.length) * ROW}px`);
  });

  it("follows the arrows far down the list, keeping the selected row drawn and in view, and opens it on Enter", () => {
    const { onPick } = setup();
    press("ArrowDown", 70);
    expect(selected().map((r) => r.dataset.noteIdx)).toEqual(["70"]);
    expect(inView(70)).toBe(true);
    expect(indices()).not.toContain(0);
    press("ArrowUp", 3);
    expect(selected().map((r) => r.dataset.noteIdx)).toEqual(["67"]);
    expect(inView(67)).toBe(true);
    press("Enter");
    expect(onPick).toHaveBeenCalledWith(notes[67].path);
  });

  it("draws the rows scrolled to by hand, picks one with a click, and brings the selection back into view on a key", () => {
    const { onPick } = setup();
    scrollListTo(80 * ROW);
    expect(indices()).toContain(80);
    expect(indices()).not.toContain(0);
    const row90 = drawn().find((r) => r.dataset.noteIdx === "90")!;
    expect(row90.dataset.notePath).toBe(notes[90].path);
    fireEvent.click(row90);
    expect(onPick).toHaveBeenLastCalledWith(notes[90].path);

    // The selection is still the first row, out of view: the next key scrolls back to it.
    press("ArrowDown");
    expect(inView(1)).toBe(true);
    expect(selected().map((r) => r.dataset.noteIdx)).toEqual(["1"]);
    press("Enter");
    expect(onPick).toHaveBeenLastCalledWith(notes[1].path);
  });

  it("starts a new query at its first row, at the top of the list", () => {
    const { onPick } = setup();
    press("ArrowDown", 40);
    fireEvent.change(input(), { target: { value: "gamma" } });
    expect(list().scrollTop).toBeLessThanOrEqual(4);
    expect(selected().map((r) => r.dataset.notePath)).toEqual(["/v/gamma/gamma-0.md"]);
    press("Enter");
    expect(onPick).toHaveBeenCalledWith("/v/gamma/gamma-0.md");
  });

  it("draws a short list whole, and says so when nothing matches", () => {
    setup();
    fireEvent.change(input(), { target: { value: "beta-9" } });
    const matches = rankNotes(notes, "beta-9", []);
    expect(matches.length).toBeGreaterThan(10);
    expect(drawn().map((r) => r.dataset.notePath)).toEqual(matches.map((n) => n.path));
    expect(drawn()[0].dataset.notePath).toBe("/v/beta/beta-9.md");
    expect(drawn()[0].parentElement).toBe(list());
    fireEvent.change(input(), { target: { value: "zzz" } });
    expect(drawn()).toHaveLength(0);
    expect(screen.getByText("Nessuna nota trovata.")).toBeTruthy();
  });
});

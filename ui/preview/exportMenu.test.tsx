// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ExportMenu } from "./ExportMenu";

afterEach(cleanup);

function setup() {
  const onExportHtml = vi.fn();
  const onExportPdf = vi.fn();
  const view = render(
    <div>
      <p>fuori</p>
      <ExportMenu onExportHtml={onExportHtml} onExportPdf={onExportPdf} />
    </div>,
  );
  const trigger = screen.getByTitle("Esporta");
  return { onExportHtml, onExportPdf, trigger, view };
}

const menu = () => screen.queryByRole("menu");

describe("ExportMenu", () => {
  it.each([
    ["Esporta come HTML", "onExportHtml"],
    ["Esporta come PDF", "onExportPdf"],
  ] as const)("choosing %s closes the menu and runs %s", (label, callback) => {
    const callbacks = setup();
    fireEvent.click(callbacks.trigger);
    expect(screen.getAllByRole("menuitem").map((b) => b.textContent)).toEqual(["Esporta come HTML", "Esporta come PDF"]);
    const other = callback === "onExportHtml" ? callbacks.onExportPdf : callbacks.onExportHtml;
    fireEvent.click(screen.getByText(label));
    expect(callbacks[callback]).toHaveBeenCalledTimes(1);
    expect(other).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
  });

  it("the trigger toggles the menu", () => {
    const { trigger } = setup();
    fireEvent.click(trigger);
    expect(menu()).not.toBeNull();
    fireEvent.click(trigger);
    expect(menu()).toBeNull();
  });

  it("a press outside closes it; a press inside does not", () => {
    const { trigger } = setup();
    fireEvent.click(trigger);
    fireEvent.mouseDown(menu()!);
    expect(menu()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText("fuori"));
    expect(menu()).toBeNull();
  });

  it("Escape closes it and is not passed on", () => {
    const { trigger } = setup();
    fireEvent.click(trigger);
    const notCancelled = fireEvent.keyDown(document, { key: "Escape" });
    expect(notCancelled).toBe(false);
    expect(menu()).toBeNull();
    // Closed, the menu leaves Escape alone.
    expect(fireEvent.keyDown(document, { key: "Escape" })).toBe(true);
  });
});

// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { TemplateDialog } from "./TemplateDialog";
import { promptTemplates, type PromptTemplate } from "./promptTemplates";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const codeReview = promptTemplates[1];
const refactor = promptTemplates[2];
const plain: PromptTemplate = {
  id: "tpl-plain",
  name: "Senza variabili",
  description: "Solo testo",
  category: "test",
  body: "Testo fisso {{1x}}\n",
};

function setup(template: PromptTemplate | null) {
  const onCancel = vi.fn();
  const onSubmit = vi.fn<(text: string) => void>();
  const utils = render(<TemplateDialog template={template} onCancel={onCancel} onSubmit={onSubmit} />);
  const show = (t: PromptTemplate | null) =>
    utils.rerender(<TemplateDialog template={t} onCancel={onCancel} onSubmit={onSubmit} />);
  return { onCancel, onSubmit, show };
}

const fields = () => [...document.querySelectorAll("textarea")];
const fill = (i: number, text: string) => fireEvent.change(fields()[i], { target: { value: text } });

describe("TemplateDialog", () => {
  it("renders nothing without a template", () => {
    setup(null);
    expect(document.body.textContent).toBe("");
  });

  it("offers one field per variable in order, captioned in compact braces", () => {
    setup(codeReview);
    expect(screen.getByRole("heading").textContent).toBe("Code review");
    expect(screen.getByText(codeReview.description)).toBeTruthy();
    expect([...document.querySelectorAll("label > span")].map((s) => s.textContent)).toEqual([
      "{{linguaggio}}", "{{focus}}", "{{codice}}",
    ]);
    expect(fields().map((f) => [f.placeholder, f.rows])).toEqual([
      ["Valore per linguaggio…", 3], ["Valore per focus…", 3], ["Valore per codice…", 3],
    ]);
  });

  it("focuses the first field on the next turn", () => {
    vi.useFakeTimers();
    setup(codeReview);
    expect(document.activeElement).not.toBe(fields()[0]);
    act(() => vi.runAllTimers());
    expect(document.activeElement).toBe(fields()[0]);
  });

  it.each([
    ["Ctrl+Enter", { ctrlKey: true }],
    ["Cmd+Enter", { metaKey: true }],
  ])("%s in a field submits the filled body", (_name, mods) => {
    const { onSubmit } = setup(codeReview);
    fill(0, "go");
    fill(2, "x := $1");
    expect(fireEvent.keyDown(fields()[2], { key: "Enter", ...mods })).toBe(false);
    expect(onSubmit).toHaveBeenCalledTimes(1);
    const text = onSubmit.mock.calls[0][0];
    expect(text).toContain("snippet in go.\nConcentrati su: {{focus}}.");
    expect(text).toContain("```go\nx := $1\n```");
  });

  it("leaves plain Enter to the field", () => {
    const { onSubmit } = setup(codeReview);
    expect(fireEvent.keyDown(fields()[0], { key: "Enter" })).toBe(true);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("cancels on Escape from anywhere in the window, and through its two buttons", () => {
    const { onCancel, onSubmit } = setup(codeReview);
    expect(fireEvent.keyDown(document.body, { key: "Escape" })).toBe(false);
    fireEvent.click(screen.getByTitle("Chiudi (ESC)"));
    fireEvent.click(screen.getByText("Annulla"));
    expect(onCancel).toHaveBeenCalledTimes(3);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("submits with Inserisci, no field required", () => {
    const { onSubmit } = setup(refactor);
    fill(1, "   ");
    fireEvent.click(screen.getByText("Inserisci"));
    expect(onSubmit).toHaveBeenCalledWith(refactor.body.replace("{{problema}}", "   "));
  });

  it("starts every template with empty fields", () => {
    const { onSubmit, show } = setup(codeReview);
    fill(0, "rust");
    show(refactor);
    fireEvent.keyDown(document.body, { key: "Enter", ctrlKey: true });
    expect(onSubmit).toHaveBeenLastCalledWith(refactor.body);
    show(null);
    show(codeReview);
    expect(fields().map((f) => f.value)).toEqual(["", "", ""]);
  });

  it("explains a template without variables and inserts its body unchanged", () => {
    const { onSubmit } = setup(plain);
    expect(fields()).toHaveLength(0);
    expect(screen.getByText(/Questo template non ha variabili/).textContent).toBe(
      "Questo template non ha variabili. Premi Inserisci per inserirlo così com'è.",
    );
    fireEvent.click(screen.getByRole("button", { name: "Inserisci" }));
    expect(onSubmit).toHaveBeenCalledWith(plain.body);
  });

  it("cancels on a click on the backdrop, not in the panel nor after a drag out of a field", () => {
    const { onCancel } = setup(codeReview);
    const panel = screen.getByRole("dialog");
    const backdrop = panel.parentElement!;
    fireEvent.mouseDown(panel);
    fireEvent.click(panel);
    fireEvent.mouseDown(fields()[0]);
    fireEvent.click(backdrop); // selection dragged out of the field
    expect(onCancel).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it("stops listening to keys once closed", () => {
    const { onCancel, show } = setup(codeReview);
    show(null);
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(onCancel).not.toHaveBeenCalled();
  });
});

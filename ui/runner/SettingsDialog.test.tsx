// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deleteApiKey, hasApiKey, saveApiKey } from "./client";
import { SettingsDialog, type SettingsDialogProps } from "./SettingsDialog";
import type { RunnerSettings } from "./types";
import { deferred } from "../common/testSupport/deferred";

vi.mock("./client", () => ({ hasApiKey: vi.fn(), saveApiKey: vi.fn(), deleteApiKey: vi.fn() }));

const has = vi.mocked(hasApiKey);
const save = vi.mocked(saveApiKey);
const del = vi.mocked(deleteApiKey);


const settings: RunnerSettings = { model: "claude-sonnet-4-6", maxTokens: 4096, temperature: 1, systemPrompt: "" };

function setup(overrides: Partial<SettingsDialogProps> = {}) {
  const props: SettingsDialogProps = { open: true, settings, onChange: vi.fn(), onClose: vi.fn(), ...overrides };
  const view = render(<SettingsDialog {...props} />);
  const update = (more: Partial<SettingsDialogProps>) => {
    Object.assign(props, more);
    view.rerender(<SettingsDialog {...props} />);
  };
  return { props, update };
}

const keyStatus = () => screen.getByTestId("key-status").textContent;
const keyField = () => screen.getByLabelText("Chiave API Anthropic") as HTMLInputElement;
const navItem = (label: string) => screen.getByText(label, { selector: "nav button" });
const button = (name: string) => screen.getByText(name).closest("button") as HTMLButtonElement;

beforeEach(() => {
  has.mockReset().mockResolvedValue(false);
  save.mockReset().mockResolvedValue(undefined);
  del.mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

describe("settings dialog frame", () => {
  it("opens on the keys tab, switches tabs and reopens on the tab last shown", async () => {
    const { update } = setup();
    expect(screen.getByRole("heading", { name: "Chiavi API" })).toBeTruthy();
    await waitFor(() => expect(keyStatus()).toBe("⊘ Mancante"));
    expect(has).toHaveBeenCalledWith("anthropic");

    fireEvent.click(navItem("Modello"));
    expect(screen.getByText("Modello e parametri di default usati dal Runner. Salvati localmente.")).toBeTruthy();
    expect(navItem("Modello").className).toContain("border-emerald-500");
    fireEvent.click(navItem("Avanzate"));
    expect(screen.getByText("Rete per le esecuzioni, i modelli e gli aggiornamenti.")).toBeTruthy();

    update({ open: false });
    expect(screen.queryByRole("dialog")).toBeNull();
    update({ open: true });
    expect(screen.getByRole("heading", { name: "Avanzate" })).toBeTruthy();

    // Showing the keys tab again checks the store again.
    const checks = has.mock.calls.length;
    fireEvent.click(navItem("Chiavi API"));
    await waitFor(() => expect(has.mock.calls.length).toBe(checks + 1));
  });

  it("Escape closes it only while open", () => {
    const { props, update } = setup();
    const press = () => fireEvent.keyDown(window, { key: "Escape" });
    expect(press()).toBe(false); // default prevented
    expect(props.onClose).toHaveBeenCalledOnce();
    update({ open: false });
    expect(press()).toBe(true);
    expect(props.onClose).toHaveBeenCalledOnce();
  });

  it("closes from the close button and from a click on the backdrop, not inside the box", () => {
    const { props } = setup();
    const backdrop = screen.getByTestId("settings-backdrop");
    const box = screen.getByRole("dialog");
    fireEvent.mouseDown(box);
    fireEvent.click(box);
    // A selection dragged from inside the box out to the backdrop.
    fireEvent.mouseDown(keyField());
    fireEvent.click(backdrop);
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(props.onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTitle("Chiudi (ESC)"));
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});

describe("provider key panel", () => {
  it.each([
    ["a stored key", () => has.mockResolvedValue(true), "✓ Configurata", true, true],
    ["no key", () => has.mockResolvedValue(false), "⊘ Mancante", false, false],
    ["a check that fails", () => has.mockRejectedValue("Secret Service non raggiungibile:\n  org.freedesktop.DBus"), "…", false, false],
  ])("with %s", async (_name, arrange, status, canRemove, hint) => {
    arrange();
    setup();
    await act(async () => {});
    expect(keyStatus()).toBe(status);
    expect(button("Rimuovi").disabled).toBe(!canRemove);
    expect(screen.queryByText("Per cambiare la chiave esistente, incolla quella nuova e premi Salva.") !== null).toBe(hint);
    if (status === "…") expect(screen.getByRole("alert").textContent).toBe("Secret Service non raggiungibile:\n  org.freedesktop.DBus");
  });

  it("masks the key field until revealed, with autofill and spell checking off", () => {
    setup();
    const field = keyField();
    expect(field.type).toBe("password");
    expect(field.placeholder).toBe("sk-ant-...");
    expect(field.getAttribute("autocomplete")).toBe("off");
    expect(field.getAttribute("spellcheck")).toBe("false");
    fireEvent.click(screen.getByTitle("Mostra"));
    expect(field.type).toBe("text");
    fireEvent.click(screen.getByTitle("Nascondi"));
    expect(field.type).toBe("password");
  });

  it("saves the trimmed key, showing Salvo… meanwhile, then empties and masks the field", async () => {
    setup();
    await waitFor(() => expect(keyStatus()).toBe("⊘ Mancante"));
    expect(button("Salva").disabled).toBe(true);
    fireEvent.change(keyField(), { target: { value: "   " } });
    expect(button("Salva").disabled).toBe(true);
    fireEvent.change(keyField(), { target: { value: "  sk-ant-api03-segreta  " } });
    fireEvent.click(screen.getByTitle("Mostra"));

    const saving = deferred<void>();
    save.mockReturnValue(saving.promise);
    has.mockResolvedValue(true);
    fireEvent.click(button("Salva"));
    expect(save).toHaveBeenCalledWith("anthropic", "sk-ant-api03-segreta");
    expect(button("Salvo…").disabled).toBe(true);
    expect(button("Rimuovi").disabled).toBe(true);

    await act(async () => saving.resolve());
    await waitFor(() => expect(keyStatus()).toBe("✓ Configurata"));
    expect(keyField().value).toBe("");
    expect(keyField().type).toBe("password");
    expect(button("Salva").disabled).toBe(true);
    expect(button("Rimuovi").disabled).toBe(false);
    expect(screen.getByText("Per cambiare la chiave esistente, incolla quella nuova e premi Salva.")).toBeTruthy();
  });

  it("never puts the typed key in an attribute of the page, where a style rule could match it", async () => {
    setup();
    fireEvent.change(keyField(), { target: { value: "sk-ant-api03-segreta" } });
    fireEvent.click(screen.getByTitle("Mostra"));
    expect(button("Salva").disabled).toBe(false);
    expect(keyField().value).toBe("sk-ant-api03-segreta");
    expect(document.body.innerHTML).not.toContain("sk-ant-api03");
  });

  it("Enter in the field saves like the button", async () => {
    setup();
    fireEvent.change(keyField(), { target: { value: "sk-ant-x" } });
    await act(async () => fireEvent.keyDown(keyField(), { key: "Enter" }));
    expect(save).toHaveBeenCalledWith("anthropic", "sk-ant-x");
  });

  it("shows a refused save verbatim and stays usable", async () => {
    setup();
    fireEvent.change(keyField(), { target: { value: "sk-ant-x" } });
    save.mockRejectedValue("Impossibile scrivere nel keyring: accesso negato");
    await act(async () => fireEvent.click(button("Salva")));
    expect(screen.getByRole("alert").textContent).toBe("Impossibile scrivere nel keyring: accesso negato");
    expect(screen.getByRole("alert").className).toContain("font-mono");
    expect(keyField().value).toBe("sk-ant-x");
    expect(button("Salva").disabled).toBe(false);
    // The next attempt clears the old error first.
    save.mockResolvedValue(undefined);
    await act(async () => fireEvent.click(button("Salva")));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("removes the key without asking, showing Rimuovo… meanwhile", async () => {
    has.mockResolvedValue(true);
    setup();
    await waitFor(() => expect(keyStatus()).toBe("✓ Configurata"));
    const removing = deferred<void>();
    del.mockReturnValue(removing.promise);
    has.mockResolvedValue(false);
    fireEvent.click(button("Rimuovi"));
    expect(del).toHaveBeenCalledWith("anthropic");
    expect(button("Rimuovo…").disabled).toBe(true);
    expect(button("Salva").disabled).toBe(true);
    await act(async () => removing.resolve());
    await waitFor(() => expect(keyStatus()).toBe("⊘ Mancante"));
    expect(button("Rimuovi").disabled).toBe(true);
  });

  it("shows a refused removal verbatim", async () => {
    has.mockResolvedValue(true);
    setup();
    await waitFor(() => expect(keyStatus()).toBe("✓ Configurata"));
    del.mockRejectedValue(new Error("Prompt dismissed"));
    await act(async () => fireEvent.click(button("Rimuovi")));
    expect(screen.getByRole("alert").textContent).toBe("Prompt dismissed");
    expect(button("Rimuovi").disabled).toBe(false);
  });

  it("a slow first check does not overwrite the status read after a save", async () => {
    const first = deferred<boolean>();
    has.mockReturnValueOnce(first.promise).mockResolvedValue(true);
    setup();
    fireEvent.change(keyField(), { target: { value: "sk-ant-x" } });
    await act(async () => fireEvent.click(button("Salva")));
    await waitFor(() => expect(keyStatus()).toBe("✓ Configurata"));
    await act(async () => first.resolve(false));
    expect(keyStatus()).toBe("✓ Configurata");
  });
});

describe("model tab", () => {
  function openModelTab(model = settings.model) {
    const view = setup({ settings: { ...settings, model, systemPrompt: "Sii breve" } });
    fireEvent.click(navItem("Modello"));
    return view;
  }

  it("lists the catalogue by provider with prices", () => {
    openModelTab();
    const select = screen.getByLabelText("Provider e modello") as HTMLSelectElement;
    expect(select.querySelector("optgroup")?.label).toBe("Anthropic");
    expect([...select.options].map((o) => o.textContent)).toEqual([
      "Claude Opus 4.7 — $15/M in · $75/M out",
      "Claude Sonnet 4.6 — $3/M in · $15/M out",
      "Claude Haiku 4.5 — $0.8/M in · $4/M out",
    ]);
    expect(select.value).toBe("claude-sonnet-4-6");
    expect(screen.getByText("4096").className).toContain("font-mono");
    expect(screen.getByText("1.00")).toBeTruthy();
  });

  it.each([
    ["Provider e modello", "claude-haiku-4-5-20251001", { model: "claude-haiku-4-5-20251001" }],
    ["max_tokens", "1024", { maxTokens: 1024 }],
    ["temperature", "0.35", { temperature: 0.35 }],
    ["System prompt (opzionale)", "Rispondi in italiano", { systemPrompt: "Rispondi in italiano" }],
  ])("changing %s passes on a copy with only that member changed", (label, value, changed) => {
    const { props } = openModelTab();
    fireEvent.change(screen.getByLabelText(label), { target: { value } });
    expect(props.onChange).toHaveBeenCalledWith({ ...settings, systemPrompt: "Sii breve", ...changed });
  });

  it("leaves a model unknown to the catalogue as it is", () => {
    const { props } = openModelTab("claude-3-vecchio");
    expect(props.onChange).not.toHaveBeenCalled();
  });
});

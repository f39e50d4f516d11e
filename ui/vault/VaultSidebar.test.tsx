// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { VaultEntry } from "./vault";
import { VaultSidebar, type VaultSidebarProps } from "./VaultSidebar";
import { vaultDisplayName } from "./vaultSidebar";

afterEach(cleanup);

const note = (path: string): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: false });
const folder = (path: string, children: VaultEntry[]): VaultEntry => ({ name: path.split("/").pop()!, path, isDirectory: true, children });

const tree: VaultEntry[] = [
  folder("/v/progetti", [folder("/v/progetti/2024", [note("/v/progetti/2024/piano.md")]), note("/v/progetti/idea.md")]),
  note("/v/Plan.MD"),
  note("/v/todo.txt"),
];

function renderSidebar(overrides: Partial<VaultSidebarProps> = {}) {
  const props: VaultSidebarProps = {
    vaultPath: "/v",
    entries: tree,
    activePath: null,
    onPickVault: vi.fn(),
    onSelect: vi.fn(),
    onNewNote: vi.fn(),
    onNewFolder: vi.fn(),
    onRefresh: vi.fn(),
    ...overrides,
  };
  const result = render(<VaultSidebar {...props} />);
  return { props, ...result, rerenderWith: (more: Partial<VaultSidebarProps>) => result.rerender(<VaultSidebar {...props} {...more} />) };
}

const row = (path: string) => document.querySelector<HTMLElement>(`[data-path="${path}"]`);

describe("VaultSidebar", () => {
  it("without a vault offers to open one and no vault actions", () => {
    const { props, container } = renderSidebar({ vaultPath: null, entries: [] });
    expect(container.textContent).toContain(
      "Nessuna cartella aperta.Clicca su Apri vault per scegliere una cartella sul tuo computer.Tutti i file .md al suo interno appariranno qui.",
    );
    expect(screen.queryByTitle("Nuova nota")).toBeNull();
    fireEvent.click(screen.getByTitle("Scegli vault"));
    expect(props.onPickVault).toHaveBeenCalled();
    expect(screen.getByTitle("Scegli vault").textContent).toBe("Apri vault…");
  });

  it("says nothing of an empty tree while the vault's first listing is on its way", () => {
    const { container } = renderSidebar({ entries: [], listed: false });
    expect(container.textContent).not.toContain("Cartella vuota");
    expect(screen.getByTitle("Nuova nota")).toBeTruthy();
  });

  it("an empty vault invites a first note and keeps the actions", () => {
    const { props } = renderSidebar({ entries: [] });
    expect(screen.getByText("Cartella vuota. Crea la tua prima nota.")).toBeTruthy();
    for (const [title, callback] of [
      ["Nuova nota", props.onNewNote],
      ["Nuova cartella", props.onNewFolder],
      ["Aggiorna", props.onRefresh],
    ] as const) {
      fireEvent.click(screen.getByTitle(title));
      expect(callback).toHaveBeenCalledTimes(1);
    }
  });

  it("opens top-level folders only, indenting rows by depth", () => {
    renderSidebar();
    expect(row("/v/progetti/idea.md")).not.toBeNull();
    expect(row("/v/progetti/2024/piano.md")).toBeNull();
    fireEvent.click(row("/v/progetti/2024")!);
    expect(row("/v/progetti/2024/piano.md")!.style.paddingLeft).toBe("46px");
    expect(row("/v/progetti")!.style.paddingLeft).toBe("8px");
  });

  it("labels notes without a lower-case .md and selects them by path", () => {
    const { props } = renderSidebar({ activePath: "/v/todo.txt" });
    expect(row("/v/progetti/idea.md")!.textContent).toBe("idea");
    expect(row("/v/Plan.MD")!.textContent).toBe("Plan.MD");
    expect(row("/v/todo.txt")!.getAttribute("aria-current")).toBe("true");
    expect(row("/v/Plan.MD")!.getAttribute("aria-current")).toBeNull();
    fireEvent.click(row("/v/Plan.MD")!);
    expect(props.onSelect).toHaveBeenCalledWith("/v/Plan.MD");
  });

  it("keeps folders opened or closed by hand across a refresh", () => {
    const withSecond = [...tree, folder("/v/zeta", [note("/v/zeta/z.md")])];
    const { rerenderWith } = renderSidebar({ entries: withSecond });
    fireEvent.click(row("/v/progetti/2024")!);
    fireEvent.click(row("/v/zeta")!);
    rerenderWith({ entries: structuredClone(withSecond) });
    expect(row("/v/progetti/2024/piano.md")).not.toBeNull();
    expect(row("/v/zeta/z.md")).toBeNull();
  });

  it.each([
    ["/home/u/Note", "Note"],
    ["/home/u/Note/", "Note"],
    ["C:\\Users\\u\\Vault\\", "Vault"],
  ])("names the vault %s as %s", (path, name) => {
    expect(vaultDisplayName(path)).toBe(name);
  });
});

describe("VaultSidebar file actions", () => {
  const actions = () => ({
    onRename: vi.fn(async (_e: VaultEntry, name: string) => (name === "B.md" ? "Esiste già un elemento chiamato «B.md» in questa cartella" : null)),
    onMove: vi.fn(),
    onTrash: vi.fn(),
    onNewNoteIn: vi.fn(),
    onNewFolderIn: vi.fn(),
  });

  it("draws only the rows in view of a long tree, and every row of a short one", () => {
    const many = Array.from({ length: 5000 }, (_, i) => note(`/v/n${String(i).padStart(5, "0")}.md`));
    renderSidebar({ entries: many });
    const drawn = document.querySelectorAll("aside li > button[data-path]").length;
    expect(drawn).toBeGreaterThan(20);
    expect(drawn).toBeLessThan(200);
    const list = document.querySelector<HTMLElement>("aside ul")!;
    expect(parseFloat(list.style.paddingBottom)).toBe((5000 - drawn) * 28);
    cleanup();
    renderSidebar();
    expect(document.querySelectorAll("aside li > button[data-path]").length).toBe(5);
  });

  it("is a tree with one tab stop, walked by the arrows, whose menu key opens a menu that gives the focus back", () => {
    renderSidebar({ fileActions: actions(), activePath: "/v/Plan.MD" });
    expect(document.querySelector("aside ul")!.getAttribute("role")).toBe("tree");
    const stops = () => [...document.querySelectorAll<HTMLElement>('[role="treeitem"]')].filter((r) => r.tabIndex === 0).map((r) => r.dataset.path);
    // The open note is where Tab lands; levels and the open state are told.
    expect(stops()).toEqual(["/v/Plan.MD"]);
    expect(row("/v/progetti")!.getAttribute("aria-level")).toBe("1");
    expect(row("/v/progetti/2024")!.getAttribute("aria-level")).toBe("2");
    expect(row("/v/progetti")!.getAttribute("aria-expanded")).toBe("true");
    expect(row("/v/Plan.MD")!.getAttribute("aria-selected")).toBe("true");

    row("/v/progetti")!.focus();
    fireEvent.keyDown(row("/v/progetti")!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(row("/v/progetti/2024"));
    expect(stops()).toEqual(["/v/progetti/2024"]);
    fireEvent.keyDown(row("/v/progetti/2024")!, { key: "ArrowRight" });
    expect(row("/v/progetti/2024")!.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(row("/v/progetti/2024")!, { key: "ArrowRight" });
    expect(document.activeElement).toBe(row("/v/progetti/2024/piano.md"));

    fireEvent.keyDown(document.activeElement!, { key: "ContextMenu" });
    const items = [...document.querySelectorAll<HTMLElement>('[data-tree-menu] [role="menuitem"]')];
    expect(document.activeElement).toBe(items[0]);
    fireEvent.keyDown(items[0], { key: "ArrowUp" });
    expect(document.activeElement).toBe(items[items.length - 1]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector("[data-tree-menu]")).toBeNull();
    expect(document.activeElement).toBe(row("/v/progetti/2024/piano.md"));
  });

  it("moves a note into a folder picked by name from the menu, without dragging", () => {
    vi.useFakeTimers();
    try {
      const fileActions = actions();
      renderSidebar({ fileActions });
      row("/v/Plan.MD")!.focus();
      fireEvent.keyDown(row("/v/Plan.MD")!, { key: "F10", shiftKey: true });
      fireEvent.click(screen.getByText("Sposta in…"));
      const field = screen.getByRole("combobox", { name: "Sposta «Plan.MD» in" });
      fireEvent.change(field, { target: { value: "2024" } });
      expect([...document.querySelectorAll("[data-folder-path]")].map((r) => r.getAttribute("data-folder-path"))).toEqual(["/v/progetti/2024"]);
      fireEvent.keyDown(field, { key: "Enter" });
      expect(fileActions.onMove).toHaveBeenCalledWith("/v/Plan.MD", "/v/progetti/2024");
      expect(screen.queryByRole("combobox")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("F2 renames in place, keeps a refused name in edit with the reason, Canc asks to trash", async () => {
    const fileActions = actions();
    renderSidebar({ fileActions });
    fireEvent.keyDown(row("/v/Plan.MD")!, { key: "F2" });
    const input = screen.getByLabelText<HTMLInputElement>("Nuovo nome");
    expect(input.value).toBe("Plan.MD");
    fireEvent.change(input, { target: { value: "B.md" } });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(await screen.findByRole("alert")).toHaveProperty("textContent", "Esiste già un elemento chiamato «B.md» in questa cartella");
    expect(screen.getByLabelText<HTMLInputElement>("Nuovo nome").value).toBe("B.md");
    fireEvent.change(input, { target: { value: "Piano.md" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await vi.waitFor(() => expect(screen.queryByLabelText("Nuovo nome")).toBeNull());
    expect(fileActions.onRename).toHaveBeenLastCalledWith(tree[1], "Piano.md");

    fireEvent.keyDown(row("/v/todo.txt")!, { key: "Delete" });
    expect(fileActions.onTrash).toHaveBeenCalledWith(tree[2]);
  });

  it.each([
    { on: "/v/progetti", item: "Nuova nota", action: "onNewNoteIn", arg: "/v/progetti" },
    { on: "/v/progetti/idea.md", item: "Nuova cartella", action: "onNewFolderIn", arg: "/v/progetti" },
    { on: "/v/todo.txt", item: "Sposta nel cestino", action: "onTrash", arg: tree[2] },
    { on: null, item: "Nuova nota", action: "onNewNoteIn", arg: "/v" },
  ] as const)("the context menu on $on runs $item", ({ on, item, action, arg }) => {
    const fileActions = actions();
    renderSidebar({ fileActions });
    fireEvent.contextMenu(on === null ? document.querySelector("[data-tree-body]")! : row(on)!);
    if (on === null) expect(screen.queryByText("Rinomina")).toBeNull();
    fireEvent.click(screen.getByText(item));
    expect(fileActions[action]).toHaveBeenCalledWith(arg);
    expect(document.querySelector("[data-tree-menu]")).toBeNull();
  });
});

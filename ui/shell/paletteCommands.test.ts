import { describe, expect, it, vi } from "vitest";
import {
  buildPaletteCommands,
  filterCommands,
  groupCommands,
  type PaletteActions,
  type PaletteCommand,
} from "./paletteCommands";
import { paletteIcons } from "./paletteIcons";
import { asciiSnippets, blocksAndStructure } from "../editor/promptBlocks";
import { promptTemplates } from "../editor/promptTemplates";

function makeActions(flags: Partial<Pick<PaletteActions, "mapVisible" | "runnerVisible">> = {}): PaletteActions {
  return {
    onPickVault: vi.fn(),
    onNewNote: vi.fn(),
    onNewFolder: vi.fn(),
    onSave: vi.fn(),
    onExportHtml: vi.fn(),
    onExportPdf: vi.fn(),
    onToggleMap: vi.fn(),
    mapVisible: flags.mapVisible ?? true,
    onCheckUpdates: vi.fn(),
    onRunPrompt: vi.fn(),
    onOpenSettings: vi.fn(),
    onToggleRunner: vi.fn(),
    runnerVisible: flags.runnerVisible ?? false,
  };
}

const commands = buildPaletteCommands(makeActions());
const labels = (list: readonly PaletteCommand[]) => list.map((c) => c.label);
const byId = (id: string) => commands.find((c) => c.id === id)!;

describe("buildPaletteCommands", () => {
  it("lists blocks, snippets, arts, templates and actions in catalogue order, groups contiguous", () => {
    expect(commands.map((c) => c.id)).toEqual([
      ...blocksAndStructure.map((b) => b.id),
      ...asciiSnippets.map((b) => b.id),
      ...promptTemplates.map((t) => t.id),
      "act-pick-vault", "act-new-note", "act-new-folder", "act-save", "act-export-html", "act-export-pdf",
      "act-toggle-map", "act-check-updates", "act-run-prompt", "act-open-settings", "act-toggle-runner",
    ]);
    expect(groupCommands(commands).map((g) => [g.group, g.items.length])).toEqual([
      ["Prompt blocks", 9], ["Struttura", 11], ["ASCII", 11], ["Template", 6],
      ["Vault", 4], ["Esporta", 2], ["Vista", 2], ["Runner", 3],
    ]);
    expect(new Set(commands.map((c) => c.id)).size).toBe(commands.length);
    expect(labels(commands).slice(0, 3)).toEqual(["System", "Context", "Instructions"]);
    expect(commands[30].label).toBe("ASCII: hierarchy / org chart");
  });

  it("draws every command with an icon from the table", () => {
    for (const c of commands) expect(Object.hasOwn(paletteIcons, c.icon), c.id).toBe(true);
  });

  it("wraps blocks and templates with their payload and search text", () => {
    const system = byId("pb-system");
    expect(system).toMatchObject({ kind: "snippet", group: "Prompt blocks", icon: "Cog", snippet: blocksAndStructure[0] });
    expect(system.haystack).toBe("system blocco <system> per istruzioni di sistema al modello prompt blocks");
    expect(byId("ascii-box-single").haystack).toBe("ascii: box singolo box con bordo singolo ascii");
    const review = byId("tpl-code-review");
    expect(review).toMatchObject({
      kind: "template", group: "Template", icon: "FileText", label: "Code review", template: promptTemplates[1],
    });
    expect(review.haystack).toBe("code review richiesta di revisione codice mirata su un focus specifico review template");
  });

  it("runs each action's own callback", () => {
    const actions = makeActions();
    const list = buildPaletteCommands(actions);
    const pairs: [string, keyof PaletteActions][] = [
      ["act-pick-vault", "onPickVault"], ["act-new-note", "onNewNote"], ["act-new-folder", "onNewFolder"],
      ["act-save", "onSave"], ["act-export-html", "onExportHtml"], ["act-export-pdf", "onExportPdf"],
      ["act-toggle-map", "onToggleMap"], ["act-check-updates", "onCheckUpdates"], ["act-run-prompt", "onRunPrompt"],
      ["act-open-settings", "onOpenSettings"], ["act-toggle-runner", "onToggleRunner"],
    ];
    for (const [id, key] of pairs) {
      const cmd = list.find((c) => c.id === id)!;
      expect(cmd.kind).toBe("action");
      cmd.action!();
      expect(actions[key], id).toHaveBeenCalledTimes(1);
    }
  });

  it.each([
    [true, false, "Nascondi mappa documento", "Mostra pannello Runner"],
    [false, true, "Mostra mappa documento", "Nascondi pannello Runner"],
  ])("map visible %s, runner visible %s: the toggles read %j and %j", (mapVisible, runnerVisible, map, runner) => {
    const list = buildPaletteCommands(makeActions({ mapVisible, runnerVisible }));
    const mapCmd = list.find((c) => c.id === "act-toggle-map")!;
    const runnerCmd = list.find((c) => c.id === "act-toggle-runner")!;
    expect([mapCmd.label, runnerCmd.label]).toEqual([map, runner]);
    expect(mapCmd.haystack).toBe("mostra nascondi mappa documento toc outline");
    expect(runnerCmd.haystack).toBe("mostra nascondi runner pannello");
  });
});

describe("the history's commands", () => {
  it("are offered only with their callbacks, last among the actions, and run them", () => {
    expect(buildPaletteCommands(makeActions()).some((c) => c.id.startsWith("act-history") || c.id === "act-deleted-notes")).toBe(false);
    const actions = { ...makeActions(), onOpenHistory: vi.fn(), onOpenDeletedNotes: vi.fn() };
    const list = buildPaletteCommands(actions);
    expect(list.slice(-2).map((c) => [c.id, c.label, c.group, c.icon])).toEqual([
      ["act-history", "Cronologia della nota", "Vault", "History"],
      ["act-deleted-notes", "Note eliminate", "Vault", "History"],
    ]);
    expect(labels(filterCommands(list, "cronologia"))).toEqual(["Cronologia della nota", "Note eliminate"]);
    expect(labels(filterCommands(list, "eliminate"))).toEqual(["Note eliminate"]);
    list.at(-2)!.action!();
    list.at(-1)!.action!();
    expect(actions.onOpenHistory).toHaveBeenCalledTimes(1);
    expect(actions.onOpenDeletedNotes).toHaveBeenCalledTimes(1);
  });
});

describe("filterCommands", () => {
  it.each([
    ["esporta pdf", ["Esporta come PDF"]],
    ["pdf esporta", ["Esporta come PDF"]],
    ["  ESPORTA   pdf ", ["Esporta come PDF"]],
    ["vista", []],
    ["md", ["Nuova nota", "Salva file"]],
    ["tab", ["Tabella"]],
    ["prompt", [...labels(commands.slice(0, 9)), "Prompt completo per Claude", "Esegui prompt"]],
    ["xyz", []],
  ])("%j finds %j", (query, expected) => {
    expect(labels(filterCommands(commands, query))).toEqual(expected);
  });

  it("finds a snippet by its group name, and the tree art whose description holds the word", () => {
    const found = filterCommands(commands, "struttura");
    expect(found.map((c) => c.id)).toEqual([...blocksAndStructure.slice(9).map((b) => b.id), "ascii-tree"]);
  });

  it("searches the template's category and the word template", () => {
    expect(labels(filterCommands(commands, "debug"))).toEqual(["Debugging assist"]);
    expect(filterCommands(commands, "template").map((c) => c.id)).toEqual(promptTemplates.map((t) => t.id));
  });

  it.each(["", "   ", "\t\n"])("returns the whole list itself for the blank query %j", (query) => {
    expect(filterCommands(commands, query)).toBe(commands);
  });
});

describe("groupCommands", () => {
  it("orders groups by first member and keeps members in list order", () => {
    const cmd = (id: string, group: string) => ({ id, group }) as PaletteCommand;
    const list = [cmd("a", "X"), cmd("b", "Y"), cmd("c", "X"), cmd("d", "Z"), cmd("e", "Y")];
    expect(groupCommands(list).map((g) => [g.group, g.items.map((c) => c.id)])).toEqual([
      ["X", ["a", "c"]], ["Y", ["b", "e"]], ["Z", ["d"]],
    ]);
    expect(groupCommands([])).toEqual([]);
  });
});

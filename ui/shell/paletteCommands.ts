// The one command list that the palette and the slash menu both search, its
// filter and its grouping.

import {
  asciiSnippets,
  blocksAndStructure,
  type PromptBlock,
  type PromptBlockCategory,
} from "../editor/promptBlocks";
import { promptTemplates, type PromptTemplate } from "../editor/promptTemplates";

export type PaletteCommandKind = "snippet" | "template" | "action";

export type PaletteCommand = {
  readonly id: string;
  readonly label: string;
  readonly description: string;
  readonly group: string;
  readonly icon: string;
  readonly kind: PaletteCommandKind;
  readonly snippet?: PromptBlock;
  readonly template?: PromptTemplate;
  readonly action?: () => void;
  /** Lower-case text that the filter searches. */
  readonly haystack: string;
};

/** The app shell's callbacks and flags behind the action commands. */
export type PaletteActions = {
  onPickVault: () => void;
  onNewNote: () => void;
  onNewFolder: () => void;
  onSave: () => void;
  onExportHtml: () => void;
  onExportPdf: () => void;
  onToggleMap: () => void;
  mapVisible: boolean;
  onCheckUpdates: () => void;
  onRunPrompt: () => void;
  onOpenSettings: () => void;
  onToggleRunner: () => void;
  runnerVisible: boolean;
  /** The open note's versions, and the deleted notes' (no commands without them). */
  onOpenHistory?: () => void;
  onOpenDeletedNotes?: () => void;
};

export type CommandGroup = {
  readonly group: string;
  readonly items: PaletteCommand[];
};

const groupByCategory: Record<PromptBlockCategory, string> = {
  "prompt-block": "Prompt blocks",
  ascii: "ASCII",
  structure: "Struttura",
  markdown: "Struttura",
};

function blockCommand(block: PromptBlock): PaletteCommand {
  const group = groupByCategory[block.category];
  return {
    id: block.id,
    label: block.label,
    description: block.description,
    group,
    icon: block.icon,
    kind: "snippet",
    snippet: block,
    haystack: `${block.label} ${block.description} ${group}`.toLowerCase(),
  };
}

function templateCommand(template: PromptTemplate): PaletteCommand {
  return {
    id: template.id,
    label: template.name,
    description: template.description,
    group: "Template",
    icon: "FileText",
    kind: "template",
    template,
    haystack: `${template.name} ${template.description} ${template.category} template`.toLowerCase(),
  };
}

// Built once: the catalogues are constant, only the actions change.
const catalogueCommands: readonly PaletteCommand[] = [
  ...blocksAndStructure.map(blockCommand),
  ...asciiSnippets.map(blockCommand),
  ...promptTemplates.map(templateCommand),
];

function actionCommands(a: PaletteActions): PaletteCommand[] {
  // The haystacks are fixed word lists: they hold neither the group name nor
  // the description, so "vista" finds no action.
  const act = (
    id: string,
    label: string,
    description: string,
    group: string,
    icon: string,
    action: () => void,
    haystack: string,
  ): PaletteCommand => ({ id, label, description, group, icon, kind: "action", action, haystack });

  return [
    act("act-pick-vault", "Apri vault…", "Scegli la cartella vault dal filesystem", "Vault", "FolderOpen",
      a.onPickVault, "apri vault cartella filesystem"),
    act("act-new-note", "Nuova nota", "Crea un nuovo file .md nel vault", "Vault", "FilePlus",
      a.onNewNote, "nuova nota crea file md"),
    act("act-new-folder", "Nuova cartella", "Crea una cartella nel vault", "Vault", "FolderPlus",
      a.onNewFolder, "nuova cartella folder"),
    act("act-save", "Salva file", "Forza il salvataggio del file corrente (⌘S)", "Vault", "Save",
      a.onSave, "salva save cmd s"),
    act("act-export-html", "Esporta come HTML", "Salva il documento come HTML standalone su disco", "Esporta",
      "FileCode", a.onExportHtml, "esporta export html standalone"),
    act("act-export-pdf", "Esporta come PDF", "Apre il dialog di stampa per salvare come PDF", "Esporta",
      "Printer", a.onExportPdf, "esporta export pdf stampa print"),
    act("act-toggle-map", a.mapVisible ? "Nascondi mappa documento" : "Mostra mappa documento",
      "Mostra o nasconde la sidebar destra con la TOC del documento", "Vista", "ListTree",
      a.onToggleMap, "mostra nascondi mappa documento toc outline"),
    act("act-check-updates", "Controlla aggiornamenti", "Verifica se è disponibile una nuova versione di Folioray",
      "Vista", "RefreshCw", a.onCheckUpdates, "controlla aggiornamenti update"),
    act("act-run-prompt", "Esegui prompt", "Manda il contenuto dell'editor al modello LLM corrente (⌃R)", "Runner",
      "Play", a.onRunPrompt, "esegui run prompt llm anthropic claude"),
    act("act-open-settings", "Apri impostazioni", "Chiavi API, modello, parametri (⌃,)", "Runner", "Settings2",
      a.onOpenSettings, "impostazioni settings api key modello"),
    act("act-toggle-runner", a.runnerVisible ? "Nascondi pannello Runner" : "Mostra pannello Runner",
      "Mostra o nasconde il pannello laterale Runner", "Runner", "Play",
      a.onToggleRunner, "mostra nascondi runner pannello"),
    ...(a.onOpenHistory
      ? [act("act-history", "Cronologia della nota", "Versioni della nota aperta: confronta e ripristina", "Vault", "History",
          a.onOpenHistory, "cronologia versioni history ripristina confronta differenze")]
      : []),
    ...(a.onOpenDeletedNotes
      ? [act("act-deleted-notes", "Note eliminate", "Ripristina una nota eliminata dalla sua cronologia", "Vault", "History",
          a.onOpenDeletedNotes, "note eliminate cestino cronologia ripristina recupera")]
      : []),
  ];
}

/** Blocks, structure and box-drawing snippets, templates, then actions. */
export function buildPaletteCommands(actions: PaletteActions): PaletteCommand[] {
  return [...catalogueCommands, ...actionCommands(actions)];
}

/**
 * Commands whose haystack holds every whitespace-separated term of the query,
 * in any order and anywhere, in list order. A blank query returns `commands`
 * itself. Runs on every keystroke, so it is one pass with no per-command
 * allocation.
 */
export function filterCommands<T extends { readonly haystack: string }>(
  commands: readonly T[],
  query: string,
): readonly T[] {
  const q = query.trim().toLowerCase();
  if (q === "") return commands;
  const terms = q.split(/\s+/);
  const out: T[] = [];
  if (terms.length === 1) {
    for (const c of commands) if (c.haystack.includes(q)) out.push(c);
    return out;
  }
  outer: for (const c of commands) {
    for (const t of terms) if (!c.haystack.includes(t)) continue outer;
    out.push(c);
  }
  return out;
}

/** Groups in order of their first member; members keep list order. */
export function groupCommands(commands: readonly PaletteCommand[]): CommandGroup[] {
  const groups: CommandGroup[] = [];
  const byName = new Map<string, CommandGroup>();
  for (const c of commands) {
    let g = byName.get(c.group);
    if (!g) {
      g = { group: c.group, items: [] };
      byName.set(c.group, g);
      groups.push(g);
    }
    g.items.push(c);
  }
  return groups;
}

// The fixed catalogue of insertable pieces: XML-tag prompt blocks, Markdown
// structure snippets and box-drawing diagrams. The palette and the slash menu
// offer them in exactly this order.

export type PromptBlockCategory = "prompt-block" | "structure" | "markdown" | "ascii";

export type PromptBlock = {
  readonly id: string;
  readonly label: string;
  readonly description: string;
  readonly category: PromptBlockCategory;
  /** A name from the palette's icon table. */
  readonly icon: string;
  readonly insert: string;
  /** Caret position after insertion, in UTF-16 units from the start of
   *  `insert`; absent means the end of the inserted text. */
  readonly cursorOffset?: number;
};

/** Opening tag, an empty line for the caret, closing tag, final line feed. */
export function xmlTagBlock(tag: string): { insert: string; cursorOffset: number } {
  const open = `<${tag}>`;
  return { insert: `${open}\n\n</${tag}>\n`, cursorOffset: open.length + 1 };
}

/** A fence without a language tag around `text`, so the art renders as-is. */
export function fenceBlock(text: string): string {
  return "```\n" + text + "\n```\n";
}

// Arts are written one line per argument so that every column stays visible
// in the source; they carry no final line feed of their own.
const art = (...lines: string[]): string => lines.join("\n");

export const promptBlocks = [
  {
    id: "pb-system",
    label: "System",
    description: "Blocco <system> per istruzioni di sistema al modello",
    category: "prompt-block",
    icon: "Cog",
    ...xmlTagBlock("system"),
  },
  {
    id: "pb-context",
    label: "Context",
    description: "Blocco <context> con informazioni di sfondo",
    category: "prompt-block",
    icon: "BookOpen",
    ...xmlTagBlock("context"),
  },
  {
    id: "pb-instructions",
    label: "Instructions",
    description: "Blocco <instructions> con le direttive operative",
    category: "prompt-block",
    icon: "ListChecks",
    ...xmlTagBlock("instructions"),
  },
  {
    id: "pb-examples",
    label: "Examples",
    description: "Blocco <examples> con uno o più <example> dimostrativi",
    category: "prompt-block",
    icon: "Lightbulb",
    insert: "<examples>\n  <example>\n\n  </example>\n</examples>\n",
    cursorOffset: 23,
  },
  {
    id: "pb-output-format",
    label: "Output format",
    description: "Blocco <output_format> che descrive lo schema della risposta",
    category: "prompt-block",
    icon: "FileCode2",
    ...xmlTagBlock("output_format"),
  },
  {
    id: "pb-constraints",
    label: "Constraints",
    description: "Blocco <constraints> con vincoli e divieti",
    category: "prompt-block",
    icon: "ShieldAlert",
    ...xmlTagBlock("constraints"),
  },
  {
    id: "pb-persona",
    label: "Persona",
    description: "Blocco <persona> per definire ruolo e tono",
    category: "prompt-block",
    icon: "UserCircle",
    ...xmlTagBlock("persona"),
  },
  {
    id: "pb-task",
    label: "Task",
    description: "Blocco <task> con la richiesta concreta",
    category: "prompt-block",
    icon: "Target",
    ...xmlTagBlock("task"),
  },
  {
    id: "pb-thinking",
    label: "Thinking",
    description: "Blocco <thinking> per ragionamento esplicito",
    category: "prompt-block",
    icon: "Brain",
    ...xmlTagBlock("thinking"),
  },
] as const satisfies readonly PromptBlock[];

export const tableSnippet =
  "| Colonna 1 | Colonna 2 | Colonna 3 |\n" +
  "| --- | --- | --- |\n" +
  "| cella | cella | cella |\n" +
  "| cella | cella | cella |\n";

export const structureSnippets = [
  {
    id: "st-h1",
    label: "Titolo H1",
    description: "Heading di primo livello",
    category: "structure",
    icon: "Heading1",
    insert: "# ",
  },
  {
    id: "st-h2",
    label: "Titolo H2",
    description: "Heading di secondo livello",
    category: "structure",
    icon: "Heading2",
    insert: "## ",
  },
  {
    id: "st-h3",
    label: "Titolo H3",
    description: "Heading di terzo livello",
    category: "structure",
    icon: "Heading3",
    insert: "### ",
  },
  {
    id: "st-table",
    label: "Tabella",
    description: "Tabella 3×3 di esempio",
    category: "structure",
    icon: "Table",
    insert: tableSnippet,
  },
  {
    id: "st-callout-note",
    label: "Callout: nota",
    description: 'Callout GitHub "> [!NOTE]"',
    category: "structure",
    icon: "Info",
    insert: "> [!NOTE]\n> ",
    cursorOffset: 12,
  },
  {
    id: "st-callout-warning",
    label: "Callout: warning",
    description: 'Callout GitHub "> [!WARNING]"',
    category: "structure",
    icon: "AlertTriangle",
    insert: "> [!WARNING]\n> ",
    cursorOffset: 15,
  },
  {
    id: "st-callout-tip",
    label: "Callout: tip",
    description: 'Callout GitHub "> [!TIP]"',
    category: "structure",
    icon: "Sparkles",
    insert: "> [!TIP]\n> ",
    cursorOffset: 11,
  },
  {
    id: "st-task-list",
    label: "Task list",
    description: "Lista di attività con checkbox",
    category: "structure",
    icon: "ListChecks",
    insert: "- [ ] \n- [ ] \n- [ ] \n",
    cursorOffset: 6,
  },
  {
    id: "st-code-block",
    label: "Blocco codice",
    description: "Fenced code block con language tag",
    category: "structure",
    icon: "Code2",
    insert: "```ts\n\n```\n",
    cursorOffset: 6,
  },
  {
    id: "st-blockquote",
    label: "Citazione",
    description: "Blockquote singola",
    category: "structure",
    icon: "Quote",
    insert: "> ",
  },
  {
    id: "st-separator",
    label: "Separatore",
    description: 'Linea orizzontale "---"',
    category: "structure",
    icon: "Minus",
    insert: "\n---\n",
  },
] as const satisfies readonly PromptBlock[];

export const asciiSnippets = [
  {
    id: "ascii-tree",
    label: "ASCII: albero file",
    description: "Struttura cartelle stile `tree`",
    category: "ascii",
    icon: "FolderTree",
    insert: fenceBlock(
      art(
        "progetto/",
        "├── src/",
        "│   ├── components/",
        "│   │   ├── Editor.tsx",
        "│   │   └── Preview.tsx",
        "│   └── App.tsx",
        "├── package.json",
        "└── README.md",
      ),
    ),
  },
  {
    id: "ascii-box-single",
    label: "ASCII: box singolo",
    description: "Box con bordo singolo",
    category: "ascii",
    icon: "Square",
    insert: fenceBlock(art("┌─────────────┐", "│  contenuto  │", "└─────────────┘")),
  },
  {
    id: "ascii-box-double",
    label: "ASCII: box doppio",
    description: "Box con bordo doppio",
    category: "ascii",
    icon: "SquareStack",
    insert: fenceBlock(art("╔═════════════╗", "║  contenuto  ║", "╚═════════════╝")),
  },
  {
    id: "ascii-box-rounded",
    label: "ASCII: box rounded",
    description: "Box con angoli arrotondati",
    category: "ascii",
    icon: "SquareDashed",
    insert: fenceBlock(art("╭─────────────╮", "│  contenuto  │", "╰─────────────╯")),
  },
  {
    id: "ascii-boxes-trio",
    label: "ASCII: trio di box",
    description: "I tre stili affiancati per confronto",
    category: "ascii",
    icon: "LayoutGrid",
    insert: fenceBlock(
      art(
        "┌─────────────┐    ╔═════════════╗    ╭─────────────╮",
        "│  contenuto  │    ║  contenuto  ║    │  contenuto  │",
        "└─────────────┘    ╚═════════════╝    ╰─────────────╯",
      ),
    ),
  },
  {
    id: "ascii-flow-horizontal",
    label: "ASCII: flusso orizzontale",
    description: "[Input] ──▶ [Process] ──▶ [Output]",
    category: "ascii",
    icon: "ArrowRight",
    insert: fenceBlock("[Input] ──▶ [Process] ──▶ [Output]"),
  },
  {
    id: "ascii-sequence",
    label: "ASCII: sequence diagram",
    description: "Diagramma di sequenza Client/Server/DB",
    category: "ascii",
    icon: "Network",
    insert: fenceBlock(
      art(
        "Client          Server          Database",
        "  │                │                │",
        "  │── richiesta ──▶│                │",
        "  │                │── query ──────▶│",
        "  │                │◀──── dati ─────│",
        "  │◀── risposta ───│                │",
      ),
    ),
  },
  {
    id: "ascii-swim-lane",
    label: "ASCII: swim lane",
    description: "Tre corsie verticali con divisori",
    category: "ascii",
    icon: "Columns3",
    insert: fenceBlock(
      art(
        "┌──────────────┬──────────────┬──────────────┐",
        "│   Frontend   │   Backend    │   Database   │",
        "├──────────────┼──────────────┼──────────────┤",
        "│  click       │              │              │",
        "│  ─────────────▶ valida      │              │",
        "│              │  ─────────────▶ query       │",
        "│              │              │  ◀── righe   │",
        "│  ◀───────────── risposta    │              │",
        "└──────────────┴──────────────┴──────────────┘",
      ),
    ),
  },
  {
    id: "ascii-arrows",
    label: "ASCII: frecce direzionali",
    description: "Set di frecce Unicode pronte da copiare",
    category: "ascii",
    icon: "MoveDiagonal",
    insert: fenceBlock("▲ ▼ ◀ ▶ ─▶ ◀─ ⇒ ⇐ ↑ ↓"),
  },
  {
    id: "ascii-callout",
    label: "ASCII: callout / nota",
    description: 'Box "Nota" con titolo nel bordo',
    category: "ascii",
    icon: "MessageSquare",
    insert: fenceBlock(
      art(
        "╭─ Nota ─────────────────────────╮",
        "│  Testo della nota              │",
        "╰────────────────────────────────╯",
      ),
    ),
  },
  {
    id: "ascii-hierarchy",
    label: "ASCII: hierarchy / org chart",
    description: "Albero a 2 livelli stile organigramma",
    category: "ascii",
    icon: "GitBranch",
    insert: fenceBlock(
      art(
        "          ┌─────────┐",
        "          │  Root   │",
        "          └────┬────┘",
        "     ┌─────────┼─────────┐",
        "     ▼         ▼         ▼",
        " ┌───────┐ ┌───────┐ ┌───────┐",
        " │ Foglia│ │ Foglia│ │ Foglia│",
        " └───────┘ └───────┘ └───────┘",
      ),
    ),
  },
] as const satisfies readonly PromptBlock[];

export const blocksAndStructure: readonly PromptBlock[] = [...promptBlocks, ...structureSnippets];

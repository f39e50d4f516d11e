import {
  Bold,
  Code,
  CodeXml,
  Heading1,
  Heading2,
  Heading3,
  Image,
  Italic,
  Link,
  List,
  ListChecks,
  ListOrdered,
  Minus,
  Quote,
  Strikethrough,
  Table,
  type LucideIcon,
} from "lucide-react";
import type { WrapOperation } from "./editingOperations";

export type ToolbarItem =
  | { readonly type: "wrap"; readonly icon: LucideIcon; readonly title: string; readonly op: WrapOperation }
  | { readonly type: "snippet"; readonly icon: LucideIcon; readonly title: string; readonly snippet: string; readonly cursor?: number }
  | { readonly type: "sep" };

const tableSnippet =
  "| Colonna 1 | Colonna 2 | Colonna 3 |\n" +
  "| --- | --- | --- |\n" +
  "| cella | cella | cella |\n" +
  "| cella | cella | cella |\n";

/** The formatting toolbar, left to right. */
export const toolbarItems: readonly ToolbarItem[] = [
  { type: "wrap", icon: Heading1, title: "Titolo H1", op: { before: "# ", placeholder: "Titolo", blockMode: true } },
  { type: "wrap", icon: Heading2, title: "Titolo H2", op: { before: "## ", placeholder: "Titolo", blockMode: true } },
  { type: "wrap", icon: Heading3, title: "Titolo H3", op: { before: "### ", placeholder: "Titolo", blockMode: true } },
  { type: "sep" },
  { type: "wrap", icon: Bold, title: "Grassetto  (⌘B)", op: { before: "**", after: "**", placeholder: "grassetto" } },
  { type: "wrap", icon: Italic, title: "Corsivo  (⌘I)", op: { before: "_", after: "_", placeholder: "corsivo" } },
  { type: "wrap", icon: Strikethrough, title: "Barrato", op: { before: "~~", after: "~~", placeholder: "barrato" } },
  { type: "wrap", icon: Code, title: "Codice inline", op: { before: "`", after: "`", placeholder: "code" } },
  { type: "sep" },
  { type: "wrap", icon: Link, title: "Link  (⌘K)", op: { before: "[", after: "](https://)", placeholder: "testo link" } },
  { type: "wrap", icon: Image, title: "Immagine", op: { before: "![", after: "](https://)", placeholder: "alt" } },
  { type: "sep" },
  { type: "wrap", icon: List, title: "Lista", op: { before: "- ", blockMode: true } },
  { type: "wrap", icon: ListOrdered, title: "Lista numerata", op: { before: "1. ", blockMode: true } },
  { type: "wrap", icon: ListChecks, title: "Task list", op: { before: "- [ ] ", blockMode: true } },
  { type: "wrap", icon: Quote, title: "Citazione", op: { before: "> ", blockMode: true } },
  { type: "sep" },
  { type: "snippet", icon: CodeXml, title: "Blocco codice", snippet: "```ts\n\n```", cursor: 6 },
  { type: "snippet", icon: Table, title: "Tabella", snippet: tableSnippet },
  { type: "snippet", icon: Minus, title: "Separatore", snippet: "\n---\n" },
] as const;

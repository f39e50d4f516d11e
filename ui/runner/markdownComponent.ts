import type { ComponentType } from "react";

/** Renders an answer's Markdown; App hands in the preview's renderer. */
export type MarkdownComponent = ComponentType<{ source: string }>;

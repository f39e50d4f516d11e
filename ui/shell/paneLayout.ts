// How wide each pane of the workspace is: the user's sizes, fitted to the
// window. Pure, so the fitting rules are tested without a layout engine.

export interface PaneSizes {
  /** The sidebar's width in pixels. */
  sidebarWidth: number;
  /** The editor's share of the editor and preview together, in per cent. */
  editorShare: number;
  /** The right panel's width in pixels; null leaves it to the panel. */
  rightWidth: number | null;
}

export const SIDEBAR_WIDTH = { min: 160, max: 480, initial: 256 } as const;
export const EDITOR_SHARE = { min: 15, max: 85, initial: 50 } as const;
export const RIGHT_WIDTH = { min: 220, max: 1000 } as const;
/** Below these the pane is unusable: headings cut, cards breaking every word. */
export const EDITOR_MIN = 280;
export const PREVIEW_MIN = 360;

/** What each right panel takes until the user sizes it. */
export type RightPanelKind = "map" | "search" | "runner" | "runner-wide";

export function defaultRightWidth(kind: RightPanelKind, windowWidth: number): number {
  switch (kind) {
    case "map":
      return 240;
    case "search":
      return 320;
    case "runner":
      return 380;
    case "runner-wide":
      // Rows of cases and columns of answers need room; the editor keeps the rest.
      return Math.round(Math.min(960, windowWidth * 0.58));
  }
}

export interface LayoutInput {
  windowWidth: number;
  sizes: PaneSizes;
  editor: boolean;
  preview: boolean;
  /** The visible right panel, or null. */
  right: RightPanelKind | null;
}

export interface PaneLayout {
  sidebar: number;
  /** The width of the row right of the sidebar. */
  row: number;
  /** The editor's width when it shares the row with the preview; null otherwise (it fills). */
  editor: number | null;
  /** The editor and preview together. */
  content: number;
  right: number | null;
  /** How wide the user may make the right panel now. */
  rightMax: number;
  /** The window is too narrow for the panel beside the content: it lies over it. */
  rightOverlays: boolean;
}

const clamp = (value: number, min: number, max: number) => Math.min(Math.max(value, min), Math.max(min, max));

export function sidebarBounds(windowWidth: number): { min: number; max: number } {
  // The main column keeps at least an editor's width.
  return { min: SIDEBAR_WIDTH.min, max: Math.max(SIDEBAR_WIDTH.min, Math.min(SIDEBAR_WIDTH.max, windowWidth - EDITOR_MIN)) };
}

export function rightBounds(row: number): { min: number; max: number } {
  return { min: RIGHT_WIDTH.min, max: Math.max(RIGHT_WIDTH.min, Math.min(RIGHT_WIDTH.max, row - 80)) };
}

/** The editor's pixel range inside `content`, keeping both panes above their minimum when they fit. */
export function editorBounds(content: number): { min: number; max: number } {
  const byShare = { min: (content * EDITOR_SHARE.min) / 100, max: (content * EDITOR_SHARE.max) / 100 };
  if (content < EDITOR_MIN + PREVIEW_MIN) return byShare;
  return { min: Math.max(EDITOR_MIN, byShare.min), max: Math.min(content - PREVIEW_MIN, byShare.max) };
}

export function fitPanes({ windowWidth, sizes, editor, preview, right }: LayoutInput): PaneLayout {
  const side = sidebarBounds(windowWidth);
  const sidebar = Math.round(clamp(sizes.sidebarWidth, side.min, side.max));
  const row = Math.max(0, windowWidth - sidebar);
  const editorIn = (content: number) => {
    if (!editor || !preview) return null;
    const bounds = editorBounds(content);
    return Math.round(clamp((content * sizes.editorShare) / 100, bounds.min, bounds.max));
  };
  if (right === null) return { sidebar, row, editor: editorIn(row), content: row, right: null, rightMax: 0, rightOverlays: false };

  const bounds = rightBounds(row);
  const wanted = Math.round(clamp(sizes.rightWidth ?? defaultRightWidth(right, windowWidth), bounds.min, bounds.max));
  const needed = (editor ? EDITOR_MIN : 0) + (preview ? PREVIEW_MIN : 0);
  if (row - wanted >= needed) {
    return { sidebar, row, editor: editorIn(row - wanted), content: row - wanted, right: wanted, rightMax: bounds.max, rightOverlays: false };
  }
  // Too narrow to sit beside: the panel lies over the preview, never over the editor beside it.
  const editorWidth = editorIn(row);
  const cap = editorWidth === null ? bounds.max : Math.max(bounds.min, row - editorWidth);
  return { sidebar, row, editor: editorWidth, content: row, right: Math.min(wanted, cap), rightMax: cap, rightOverlays: true };
}

/** A separator's value: the pane it sizes, in per cent of the space it is measured in. */
export const percentOf = (part: number, whole: number) => (whole > 0 ? Math.round((part / whole) * 100) : 0);

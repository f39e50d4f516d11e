/**
 * What the command palette's actions run. The header, the sidebar and the
 * keyboard shortcuts use the same functions.
 */
export interface PaletteActions {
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
}

/** What the update checker offers its parent. */
export interface UpdateCheckerHandle {
  checkNow: () => void;
}

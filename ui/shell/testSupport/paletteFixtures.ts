import { buildPaletteCommands, type PaletteActions } from "../paletteCommands";

/** A mouse move without movement, as the web view sends when content moves under a resting pointer. */
export function motionlessMouseMove(): MouseEvent {
  const e = new MouseEvent("mousemove", { bubbles: true });
  Object.defineProperties(e, { movementX: { value: 0 }, movementY: { value: 0 } });
  return e;
}

const noop = () => {};
const actions: PaletteActions = {
  onPickVault: noop, onNewNote: noop, onNewFolder: noop, onSave: noop, onExportHtml: noop, onExportPdf: noop,
  onToggleMap: noop, mapVisible: true, onCheckUpdates: noop, onRunPrompt: noop, onOpenSettings: noop,
  onToggleRunner: noop, runnerVisible: false,
};

/** The full command list, with actions that do nothing. */
export const paletteCommands = buildPaletteCommands(actions);

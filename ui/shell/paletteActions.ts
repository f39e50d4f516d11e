export type { PaletteActions } from "./paletteCommands";

/** What the update checker offers its parent. */
export interface UpdateCheckerHandle {
  checkNow: () => void;
}

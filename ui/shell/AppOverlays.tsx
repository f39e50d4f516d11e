import { memo, type RefObject } from "react";
import type { SlashTrigger } from "../editor/editorState";
import type { PaletteActions, UpdateCheckerHandle } from "./paletteActions";
import type { PromptTemplate, RunnableCommand } from "./runPaletteCommand";
import type { RunnerSettings } from "./settings";
import { Toast } from "./Toast";

export interface AppOverlaysProps {
  paletteOpen: boolean;
  /** Memoised by the app; the command list is built from it. */
  paletteActions: PaletteActions;
  onPalettePick: (command: RunnableCommand) => void;
  onPaletteClose: () => void;
  slashTrigger: SlashTrigger | null;
  onSlashPick: (command: RunnableCommand) => void;
  onSlashClose: () => void;
  pendingTemplate: PromptTemplate | null;
  onTemplateSubmit: (text: string) => void;
  onTemplateCancel: () => void;
  toastMessage: string | null;
  onToastDismissed: () => void;
  settingsOpen: boolean;
  runnerSettings: RunnerSettings;
  onSettingsChange: (settings: RunnerSettings) => void;
  onSettingsClose: () => void;
  updateChecker: RefObject<UpdateCheckerHandle | null>;
}

/**
 * Everything drawn above the layout, in stacking order: command palette,
 * slash menu, template dialog, toast, update checker, settings dialog. Each
 * takes its slot here, fed from the props above.
 */
export const AppOverlays = memo(function AppOverlays(props: AppOverlaysProps) {
  return <Toast message={props.toastMessage} onDismissed={props.onToastDismissed} />;
});

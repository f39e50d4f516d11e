import { memo, useMemo, type RefObject } from "react";
import type { SlashTrigger } from "../editor/editorState";
import { TemplateDialog } from "../editor/TemplateDialog";
import { lazyComponent, OnceOpened } from "../common/lazyComponent";
import type { SettingsDialogProps } from "../runner/SettingsDialog";
import type { UpdateCheckerHandle } from "./paletteActions";
import { buildPaletteCommands, type PaletteActions, type PaletteCommand } from "./paletteCommands";
import type { PromptTemplate } from "./runPaletteCommand";
import type { RunnerSettings } from "./settings";
import { SlashMenu } from "./SlashMenu";
import { Toast } from "./Toast";
import { UpdateChecker } from "./UpdateChecker";

// Neither is on screen at start.
const SettingsDialog = lazyComponent(() => import("../runner/SettingsDialog").then((m) => m.SettingsDialog));
const CommandPalette = lazyComponent(() => import("./CommandPalette").then((m) => m.CommandPalette));

export interface AppOverlaysProps {
  paletteOpen: boolean;
  /** Memoised by the app; the command list is built from it. */
  paletteActions: PaletteActions;
  onPalettePick: (command: PaletteCommand) => void;
  onPaletteClose: () => void;
  slashTrigger: SlashTrigger | null;
  onSlashPick: (command: PaletteCommand) => void;
  onSlashClose: () => void;
  pendingTemplate: PromptTemplate | null;
  onTemplateSubmit: (text: string) => void;
  onTemplateCancel: () => void;
  toastMessage: string | null;
  onToastDismissed: () => void;
  settingsOpen: boolean;
  runnerSettings: RunnerSettings;
  accountModels?: SettingsDialogProps["accountModels"];
  providers?: SettingsDialogProps["providers"];
  network?: SettingsDialogProps["network"];
  onNetworkChange?: SettingsDialogProps["onNetworkChange"];
  onSettingsChange: (settings: RunnerSettings) => void;
  onSettingsClose: () => void;
  updateChecker: RefObject<UpdateCheckerHandle>;
}

/**
 * Everything drawn above the layout, in stacking order: command palette,
 * slash menu, template dialog, toast, update checker, settings dialog.
 */
export const AppOverlays = memo(function AppOverlays(props: AppOverlaysProps) {
  const commands = useMemo(() => buildPaletteCommands(props.paletteActions), [props.paletteActions]);
  return (
    <>
      <OnceOpened open={props.paletteOpen}>
        <CommandPalette open={props.paletteOpen} commands={commands} onClose={props.onPaletteClose} onPick={props.onPalettePick} />
      </OnceOpened>
      <SlashMenu trigger={props.slashTrigger} commands={commands} onPick={props.onSlashPick} onClose={props.onSlashClose} />
      <TemplateDialog template={props.pendingTemplate} onCancel={props.onTemplateCancel} onSubmit={props.onTemplateSubmit} />
      <Toast message={props.toastMessage} onDismissed={props.onToastDismissed} />
      <UpdateChecker ref={props.updateChecker} />
      <OnceOpened open={props.settingsOpen}>
        <SettingsDialog
          open={props.settingsOpen}
          settings={props.runnerSettings}
          accountModels={props.accountModels}
          providers={props.providers}
          network={props.network}
          onNetworkChange={props.onNetworkChange}
          onChange={props.onSettingsChange}
          onClose={props.onSettingsClose}
        />
      </OnceOpened>
    </>
  );
});

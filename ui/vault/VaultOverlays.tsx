import { ConfirmTrashDialog, type ConfirmTrashDialogProps } from "./ConfirmTrashDialog";
import { QuickOpenDialog, type QuickOpenDialogProps } from "./QuickOpenDialog";

export interface VaultOverlaysProps {
  quickOpen: QuickOpenDialogProps;
  confirm: ConfirmTrashDialogProps;
}

/** The vault's dialogs: quick open and the trash confirmation. */
export function VaultOverlays({ quickOpen, confirm }: VaultOverlaysProps) {
  return (
    <>
      <QuickOpenDialog {...quickOpen} />
      <ConfirmTrashDialog {...confirm} />
    </>
  );
}

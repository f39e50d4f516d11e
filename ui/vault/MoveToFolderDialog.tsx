import { Folder } from "lucide-react";
import { useMemo, useState } from "react";
import { PickerDialog, PickerEmpty, PickerRow, usePicker } from "../common/PickerDialog";

export interface MoveToFolderDialogProps {
  /** The name of what moves, for the field's hint. */
  name: string;
  vaultPath: string;
  /** The folders it may go to, by path. */
  folders: string[];
  onPick: (folder: string) => void;
  onClose: () => void;
}

const shownAs = (vaultPath: string, folder: string) => (folder === vaultPath ? "/" : folder.slice(vaultPath.length).replace(/^[\\/]/, ""));

/** The keyboard's way of dragging a row onto a folder: the folder is picked by name. */
export function MoveToFolderDialog({ name, vaultPath, folders, onPick, onClose }: MoveToFolderDialogProps) {
  const [query, setQuery] = useState("");
  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    return q === "" ? folders : folders.filter((f) => shownAs(vaultPath, f).toLowerCase().includes(q));
  }, [folders, query, vaultPath]);
  const picker = usePicker(true, [query, setQuery], shown, onPick, onClose);
  return (
    <PickerDialog
      picker={picker}
      label={`Sposta «${name}» in`}
      placeholder="Cerca una cartella…"
      enterHint="sposta"
      onClose={onClose}
      rows={{
        count: shown.length,
        dense: true,
        render: (i) => (
          <PickerRow key={shown[i]} picker={picker} index={i} dense data={{ "data-folder-path": shown[i] }} onClick={() => onPick(shown[i])}>
            {(active) => (
              <>
                <Folder size={14} aria-hidden="true" className={active ? "shrink-0 text-emerald-400" : "shrink-0 text-zinc-400"} />
                <span className="min-w-0 truncate text-sm">{shownAs(vaultPath, shown[i])}</span>
              </>
            )}
          </PickerRow>
        ),
      }}
    >
      <PickerEmpty>Nessuna cartella trovata.</PickerEmpty>
    </PickerDialog>
  );
}

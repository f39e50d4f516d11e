import { useMemo, useState } from "react";
import { CommandIcon } from "./CommandIcon";
import { filterCommands, groupCommands, type PaletteCommand } from "./paletteCommands";
import { PickerDialog, PickerEmpty, PickerRow, usePicker } from "../common/PickerDialog";

export type CommandPaletteProps = {
  open: boolean;
  commands: readonly PaletteCommand[];
  onClose: () => void;
  onPick: (command: PaletteCommand) => void;
};

export function CommandPalette({ open, commands, onClose, onPick }: CommandPaletteProps) {
  const [query, setQuery] = useState("");
  const filtered = useMemo(() => filterCommands(commands, query), [commands, query]);
  const groups = useMemo(() => groupCommands(filtered), [filtered]);
  const picker = usePicker(open, [query, setQuery], filtered, onPick, onClose);

  if (!open) return null;

  let index = 0;
  return (
    <PickerDialog
      picker={picker}
      label="Command Palette"
      placeholder="Cerca snippet, template, ASCII, azioni…"
      list={{ role: "listbox", label: "Comandi" }}
      enterHint="inserisci"
      onClose={onClose}
    >
      {filtered.length === 0 ? (
        <PickerEmpty>Nessun risultato.</PickerEmpty>
      ) : (
        groups.map((g) => (
          <div key={g.group} role="group" aria-label={g.group}>
            <div className="px-4 pt-2 pb-1 text-[10px] font-semibold uppercase tracking-wider text-zinc-400">{g.group}</div>
            {g.items.map((cmd) => {
              const i = index++;
              return (
                <PickerRow key={cmd.id} picker={picker} index={i} option data={{ "data-cmd-idx": i }} onClick={() => onPick(cmd)}>
                  {(active) => (
                    <>
                      <CommandIcon name={cmd.icon} active={active} />
                      <span className="flex-1 min-w-0">
                        <span className="block text-sm truncate">{cmd.label}</span>
                        <span className="block text-xs text-zinc-400 truncate">{cmd.description}</span>
                      </span>
                    </>
                  )}
                </PickerRow>
              );
            })}
          </div>
        ))
      )}
    </PickerDialog>
  );
}

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { CommandIcon } from "./CommandIcon";
import { filterCommands, type PaletteCommand } from "./paletteCommands";
import { pointerMoved } from "../common/pointerMoved";
import type { SlashCoords, SlashTrigger } from "../editor/slashTrigger";

export const slashMenuMaxItems = 20;
/** Height assumed when deciding whether the menu fits below the line; a
 *  little under its real maximum of 288 px. */
export const slashMenuAssumedHeight = 280;
export const slashMenuMargin = 8;
export const slashMenuGap = 4;
export const slashMenuWidth = 288;

export type SlashMenuProps = {
  trigger: SlashTrigger | null;
  commands: readonly PaletteCommand[];
  onPick: (command: PaletteCommand) => void;
  onClose: () => void;
};

/** Below the line when it fits above the window's bottom margin, otherwise
 *  above it; moved left so that it ends before the window's right margin. */
export function slashMenuPosition(
  coords: SlashCoords,
  viewportWidth: number,
  viewportHeight: number,
): { top: number; left: number } {
  const below = coords.bottom + slashMenuGap;
  const top =
    below + slashMenuAssumedHeight + slashMenuMargin <= viewportHeight
      ? below
      : Math.max(slashMenuMargin, coords.top - slashMenuAssumedHeight - slashMenuGap);
  const left = Math.min(coords.left, viewportWidth - slashMenuWidth - slashMenuMargin);
  return { top, left };
}

/** The id of the menu's row at `index`. */
export const slashOptionId = (index: number) => `slash-menu-opt-${index}`;

/** The first matches of the palette's filter for a slash query. */
export function slashMatches(commands: readonly PaletteCommand[], query: string): readonly PaletteCommand[] {
  const all = filterCommands(commands, query);
  return all.length > slashMenuMaxItems ? all.slice(0, slashMenuMaxItems) : all;
}

export function SlashMenu({ trigger, commands, onPick, onClose }: SlashMenuProps) {
  const query = trigger?.query ?? "";
  const matches = useMemo(() => slashMatches(commands, query), [commands, query]);
  const [selected, setSelected] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);

  // A new query (or a trigger appearing) selects the first match; adjusted
  // during render so that a key never acts on a stale index.
  const key = trigger ? `${trigger.from}:${trigger.query}` : null;
  const [shownKey, setShownKey] = useState(key);
  if (key !== shownKey) {
    setShownKey(key);
    setSelected(0);
  }

  const latest = useRef({ matches, selected, onPick, onClose });
  useLayoutEffect(() => {
    latest.current = { matches, selected, onPick, onClose };
  });

  const active = trigger !== null;

  useEffect(() => {
    if (!active) return;
    // Capture phase on the document: the menu sees the keys before the
    // editor, so Enter and the arrows never reach the text.
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      const { matches, selected, onPick, onClose } = latest.current;
      if (matches.length === 0 && e.key !== "Escape") return;
      switch (e.key) {
        case "ArrowDown": {
          const next = Math.min(matches.length - 1, selected + 1);
          latest.current.selected = next;
          setSelected(next);
          break;
        }
        case "ArrowUp": {
          const next = Math.max(0, selected - 1);
          latest.current.selected = next;
          setSelected(next);
          break;
        }
        case "Enter": {
          const cmd = matches[selected];
          if (cmd) onPick(cmd);
          break;
        }
        case "Escape":
          onClose();
          break;
        default:
          return;
      }
      e.preventDefault();
      e.stopPropagation();
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [active]);

  useEffect(() => {
    if (!active) return;
    const onPress = (e: MouseEvent) => {
      const root = document.getElementById("slash-menu-root");
      if (!root || !(e.target instanceof Node) || !root.contains(e.target)) latest.current.onClose();
    };
    // Installed one turn later, so the press that opened the menu cannot
    // close it again.
    const timer = setTimeout(() => document.addEventListener("mousedown", onPress, true), 0);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("mousedown", onPress, true);
    };
  }, [active]);

  useEffect(() => {
    rootRef.current
      ?.querySelector(`[data-slash-idx="${selected}"]`)
      ?.scrollIntoView?.({ block: "nearest" });
  }, [selected, matches]);

  // The focus stays in the editor while the menu is open: the editor names
  // the menu and its selected row, so a screen reader says what Enter picks.
  const shown = !!trigger?.coords;
  const activeId = shown && selected < matches.length ? slashOptionId(selected) : null;
  useLayoutEffect(() => {
    if (!shown) return;
    const editor = document.querySelector<HTMLElement>(".cm-content");
    if (!editor) return;
    editor.setAttribute("aria-controls", "slash-menu-root");
    if (activeId) editor.setAttribute("aria-activedescendant", activeId);
    else editor.removeAttribute("aria-activedescendant");
    return () => {
      editor.removeAttribute("aria-controls");
      editor.removeAttribute("aria-activedescendant");
    };
  }, [shown, activeId]);

  if (!trigger || !trigger.coords) return null;

  const { top, left } = slashMenuPosition(trigger.coords, window.innerWidth, window.innerHeight);

  return createPortal(
    <div
      ref={rootRef}
      id="slash-menu-root"
      role="listbox"
      aria-label="Comandi"
      style={{ position: "fixed", top, left, width: slashMenuWidth, zIndex: 40 }}
      className="max-h-72 overflow-y-auto rounded-lg border border-zinc-800 bg-zinc-900 shadow-2xl shadow-black/50 py-1"
      // Pressing on the menu must not take the focus from the editor, or the
      // trigger would end before the click lands.
      onMouseDown={(e) => e.preventDefault()}
    >
      {matches.length === 0 ? (
        <div data-empty="true" className="px-3 py-2 text-xs text-zinc-400 italic">{`Nessun comando per "/${trigger.query}".`}</div>
      ) : (
        matches.map((cmd, i) => (
          <button
            key={cmd.id}
            type="button"
            tabIndex={-1}
            role="option"
            id={slashOptionId(i)}
            aria-selected={i === selected}
            data-slash-idx={i}
            className={
              i === selected
                ? "w-full flex items-center gap-2 px-3 py-1.5 text-left transition-colors bg-emerald-500/10 text-emerald-200"
                : "w-full flex items-center gap-2 px-3 py-1.5 text-left transition-colors text-zinc-200 hover:bg-zinc-800/60"
            }
            onMouseMove={(e) => {
              if (pointerMoved(e.nativeEvent) && i !== latest.current.selected) setSelected(i);
            }}
            onClick={() => onPick(cmd)}
          >
            <CommandIcon name={cmd.icon} size={12} active={i === selected} />
            <span className="flex-1 min-w-0">
              <span className="block text-xs truncate">{cmd.label}</span>
              <span className="block text-[10px] text-zinc-400 truncate">{cmd.group}</span>
            </span>
          </button>
        ))
      )}
    </div>,
    document.body,
  );
}

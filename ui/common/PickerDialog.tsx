import { Search } from "lucide-react";
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { ModalLayer } from "./ModalLayer";
import { pointerMoved } from "./pointerMoved";
import { useListWindow } from "./useListWindow";

/**
 * The search-as-you-type list behind the command palette and quick open:
 * the selected row and the keys, for a query (held by the caller, who
 * makes `items` from it). Every opening starts afresh.
 * Keys are taken in the capture phase on the window and stopped: a picker
 * may open over a dialog, and an Escape or Enter meant for it must not also
 * cancel or submit the dialog underneath.
 */
export function usePicker<T>(
  open: boolean,
  [query, setQueryState]: [string, (query: string) => void],
  items: readonly T[],
  onPick: (item: T) => void,
  onClose: () => void,
) {
  const [selected, setSelected] = useState(0);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  // The field points assistive technology at the selected row by this id.
  const listId = useId();

  // Reset during render, so the first open frame never shows the last search.
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQueryState("");
      setSelected(0);
    }
  }

  const latest = useRef({ items, selected, onPick, onClose });
  useLayoutEffect(() => {
    latest.current = { items, selected, onPick, onClose };
  });

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => inputRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  // Taken as soon as the picker is in the document: a lazily loaded one
  // commits outside any event, and its passive effects wait for a frame.
  useLayoutEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      const { items, selected, onPick, onClose } = latest.current;
      switch (e.key) {
        case "Escape":
          onClose();
          break;
        case "ArrowDown":
          if (items.length > 0) setSelected((i) => Math.min(items.length - 1, i + 1));
          break;
        case "ArrowUp":
          setSelected((i) => Math.max(0, i - 1));
          break;
        case "Enter":
          if (selected < items.length) onPick(items[selected]);
          break;
        default:
          return;
      }
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  const setQuery = (value: string) => {
    setQueryState(value);
    setSelected(0);
  };
  // The pointer selects the row under it only when it really moves (see `pointerMoved`).
  const hover = (index: number, e: MouseEvent) => {
    if (pointerMoved(e) && index !== latest.current.selected) setSelected(index);
  };
  return { query, setQuery, items, selected, hover, inputRef, listRef, listId };
}

export type Picker = ReturnType<typeof usePicker<unknown>>;

/** The id of the row at `index`, which the search field names as its active option. */
export const pickerOptionId = (listId: string, index: number) => `${listId}-opt-${index}`;

/** A row's height in pixels: every row of a list has the same, so a long list can draw only the rows in view. */
export const PICKER_ROW_HEIGHT = { dense: 32, normal: 52 } as const;
const rowHeight = (dense: boolean) => (dense ? PICKER_ROW_HEIGHT.dense : PICKER_ROW_HEIGHT.normal);

// The list's padding above its first row (its "py-1").
const LIST_PAD = 4;
// Up to this many rows are all drawn; a longer list draws the rows in view.
const DRAW_ALL_ROWS = 40;
// Rows drawn beyond the view: the arrows move one row at a time, and every row drawn costs on each key.
const OVERSCAN = 3;

/**
 * The rows of a list that may be long, made one at a time: only those in
 * view are drawn. `render` gives the `PickerRow` at an index.
 */
export interface PickerRows {
  count: number;
  dense?: boolean;
  render: (index: number) => ReactNode;
}

export interface PickerDialogProps {
  picker: Picker;
  /** The dialog's accessible name. */
  label: string;
  placeholder: string;
  /** The list's name for assistive technology (its rows are its options); the dialog's name by default. */
  list?: { role: "listbox"; label: string };
  /** What Enter does, in the hints at the bottom. */
  enterHint: string;
  onClose: () => void;
  /** The list's rows, when they are all of one height; drawn in place of `children` unless there are none. */
  rows?: PickerRows;
  children?: ReactNode;
}

/** The picker's box: the search field, the list, the key hints. */
export function PickerDialog({ picker, label, placeholder, list, enterHint, onClose, rows, children }: PickerDialogProps) {
  return (
    <ModalLayer
      kind="palette"
      label={label}
      className="w-full max-w-xl max-h-[70vh] flex flex-col overflow-hidden rounded-lg border border-zinc-800 bg-zinc-900 shadow-2xl shadow-black/50"
      onDismiss={onClose}
    >
      <div className="flex items-center gap-2 px-3 py-2.5 border-b border-zinc-800">
        <Search size={15} className="flex-shrink-0 text-zinc-400" aria-hidden="true" />
        <input
          ref={picker.inputRef as RefObject<HTMLInputElement>}
          role="combobox"
          aria-label={label}
          aria-expanded="true"
          aria-controls={picker.listId}
          aria-autocomplete="list"
          aria-activedescendant={picker.selected < picker.items.length ? pickerOptionId(picker.listId, picker.selected) : undefined}
          value={picker.query}
          onChange={(e) => picker.setQuery(e.target.value)}
          placeholder={placeholder}
          spellCheck={false}
          autoComplete="off"
          className="flex-1 min-w-0 bg-transparent outline-none text-sm text-zinc-100 placeholder:text-zinc-400"
        />
        <span aria-hidden="true" className="text-[10px] font-mono text-zinc-400 px-1.5 py-0.5 rounded border border-zinc-800">ESC</span>
      </div>
      <PickerList picker={picker} list={list ?? { role: "listbox", label }} rows={rows !== undefined && rows.count > 0 ? rows : undefined}>
        {children}
      </PickerList>
      <div aria-hidden="true" className="flex items-center gap-4 px-4 py-2 border-t border-zinc-800 text-[10px] font-mono text-zinc-400">
        <span>↑↓ naviga</span>
        <span>↵ {enterHint}</span>
        <span>ESC chiudi</span>
      </div>
    </ModalLayer>
  );
}

interface PickerListProps {
  picker: Picker;
  list?: { role: "listbox"; label: string };
  rows?: PickerRows;
  children?: ReactNode;
}

/**
 * The scrolling list, which keeps the selected row in view. Rows given by
 * `rows` are drawn a window at a time, and the scroll position follows the
 * selection by arithmetic: the selected row may not be drawn yet.
 */
function PickerList({ picker, list, rows, children }: PickerListProps) {
  const listRef = picker.listRef as RefObject<HTMLDivElement>;
  const height = rowHeight(rows?.dense ?? false);
  const win = useListWindow(listRef, rows?.count ?? 0, height, { drawAll: DRAW_ALL_ROWS, offset: LIST_PAD, overscan: OVERSCAN });
  const { selected, items } = picker;
  const windowedRows = rows !== undefined;
  const { show, viewport } = win;
  useLayoutEffect(() => {
    if (windowedRows) show(selected);
    else listRef.current?.querySelector(`[data-option-idx="${selected}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [listRef, windowedRows, selected, items, show, viewport]);

  let drawn: ReactNode = children;
  if (rows) {
    const shown: ReactNode[] = [];
    for (let i = win.start; i < win.end; i++) shown.push(rows.render(i));
    drawn = win.windowed ? <div style={{ paddingTop: win.padTop, paddingBottom: win.padBottom }}>{shown}</div> : shown;
  }
  return (
    <div ref={listRef} id={picker.listId} role={list?.role} aria-label={list?.label} onScroll={win.onScroll} className="flex-1 overflow-y-auto py-1">
      {drawn}
    </div>
  );
}

export interface PickerRowProps {
  picker: Picker;
  index: number;
  onClick: () => void;
  /** Shorter rows, for lists of one line per entry. */
  dense?: boolean;
  /** The row is an option of the listbox (every row is, unless told otherwise). */
  option?: boolean;
  /** Further data attributes that name what the row stands for. */
  data?: Record<`data-${string}`, string | number>;
  children: (active: boolean) => ReactNode;
}

/** One row of the picker's list, highlighted while selected. */
export function PickerRow({ picker, index, onClick, dense = false, option = true, data, children }: PickerRowProps) {
  const active = index === picker.selected;
  const padding = dense ? "py-1.5" : "py-2";
  return (
    <button
      type="button"
      id={option ? pickerOptionId(picker.listId, index) : undefined}
      data-option-idx={index}
      {...data}
      tabIndex={-1}
      style={{ height: rowHeight(dense) }}
      role={option ? "option" : undefined}
      aria-selected={option ? active : undefined}
      className={
        active
          ? `w-full flex items-center gap-3 px-4 ${padding} text-left bg-emerald-500/10 text-emerald-200`
          : `w-full flex items-center gap-3 px-4 ${padding} text-left text-zinc-200 hover:bg-zinc-800/60`
      }
      onMouseMove={(e) => picker.hover(index, e.nativeEvent)}
      onClick={onClick}
    >
      {children(active)}
    </button>
  );
}

/** The line shown in place of the list when nothing matches. */
export function PickerEmpty({ children }: { children: ReactNode }) {
  return (
    <div data-empty="true" className="px-4 py-6 text-sm text-zinc-400 italic">
      {children}
    </div>
  );
}

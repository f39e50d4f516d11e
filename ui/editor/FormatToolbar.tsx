import type { EditorView } from "@codemirror/view";
import { memo } from "react";
import { insertSnippet, wrapSelection } from "./editingOperations";
import { toolbarItems, type ToolbarItem } from "./toolbarItems";

export interface FormatToolbarProps {
  view: EditorView | null;
}

function apply(view: EditorView | null, item: Exclude<ToolbarItem, { type: "sep" }>) {
  if (!view) return;
  if (item.type === "wrap") wrapSelection(view, item.op);
  else insertSnippet(view, item.snippet, item.cursor);
}

export const FormatToolbar = memo(function FormatToolbar({ view }: FormatToolbarProps) {
  return (
    <div
      data-export-hide="true"
      className="flex items-center gap-0.5 px-2 py-1 border-b border-zinc-800 bg-zinc-900/50 overflow-x-auto"
    >
      {toolbarItems.map((item, i) => {
        if (item.type === "sep") return <div key={i} className="w-px h-5 bg-zinc-800 mx-1 flex-shrink-0" />;
        const Icon = item.icon;
        return (
          <button
            key={i}
            type="button"
            title={item.title}
            // Keep the editor's selection: the button acts on it.
            onMouseDown={(e) => e.preventDefault()}
            onClick={() => apply(view, item)}
            className="p-1.5 rounded hover:bg-zinc-800 text-zinc-400 hover:text-zinc-100 transition-colors flex-shrink-0"
          >
            <Icon size={15} />
          </button>
        );
      })}
    </div>
  );
});

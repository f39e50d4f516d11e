import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";

export type SidePanelFrameProps = {
  /** Shown in capitals in the header; also the panel's accessible name. */
  title: string;
  icon: LucideIcon;
  /** The column's own classes: its width, edge, background, containment. */
  className: string;
  /** Controls at the header's right end. */
  actions?: ReactNode;
  /** Below the header: the body, which fills the rest and scrolls itself. */
  children: ReactNode;
};

/**
 * A column beside the editor with its header row. Every side panel carries
 * `data-export-hide`: exports and print leave the panels out.
 */
export function SidePanelFrame({ title, icon: Icon, className, actions, children }: SidePanelFrameProps) {
  return (
    <aside aria-label={title} data-export-hide="true" className={className}>
      <div className="px-3 py-2 border-b border-zinc-800 flex items-center gap-1.5">
        <Icon size={13} className="text-emerald-500 flex-shrink-0" />
        <span className="text-[10px] uppercase tracking-wide text-zinc-400 font-semibold">{title}</span>
        {/* The controls overhang the row's padding: the header keeps one height with or without them. */}
        {actions !== undefined && <span className="ml-auto -my-1 flex">{actions}</span>}
      </div>
      {children}
    </aside>
  );
}

import type { LucideIcon } from "lucide-react";
import type { ReactNode } from "react";

export interface SettingsNavItemProps<Id extends string> {
  id: Id;
  active: boolean;
  onClick(id: Id): void;
  children: ReactNode;
  icon: LucideIcon;
}

export function SettingsNavItem<Id extends string>({ id, active, onClick, children, icon: Icon }: SettingsNavItemProps<Id>) {
  return (
    <button
      type="button"
      aria-current={active ? "page" : undefined}
      onClick={() => onClick(id)}
      className={
        active
          ? "flex w-full items-center gap-2 border-r-2 border-emerald-500 bg-emerald-500/10 px-3 py-2 text-left text-sm text-emerald-300"
          : "flex w-full items-center gap-2 border-r-2 border-transparent px-3 py-2 text-left text-sm text-zinc-400 hover:bg-zinc-900 hover:text-zinc-200"
      }
    >
      <Icon size={15} />
      {children}
    </button>
  );
}

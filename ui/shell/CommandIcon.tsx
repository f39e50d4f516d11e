import { paletteIcon } from "./paletteIcons";

export type CommandIconProps = {
  name?: string;
  active?: boolean;
  size?: number;
};

export function CommandIcon({ name, active = false, size = 14 }: CommandIconProps) {
  const Icon = paletteIcon(name);
  return (
    <Icon
      size={size}
      aria-hidden="true"
      className={active ? "flex-shrink-0 text-emerald-400" : "flex-shrink-0 text-zinc-400"}
    />
  );
}

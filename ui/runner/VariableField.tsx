import { useId } from "react";

export interface VariableFieldProps {
  name: string;
  /** The field's accessible name. */
  label: string;
  value: string;
  onChange(value: string): void;
  compact?: boolean;
}

const MAX_ROWS = 8;

/** A value for a {{variable}}: grows with its lines, up to a limit, then scrolls. */
export function VariableField({ name, label, value, onChange, compact = false }: VariableFieldProps) {
  const id = useId();
  const rows = Math.min(MAX_ROWS, Math.max(1, value.split("\n").length));
  return (
    <div className={compact ? "" : "flex items-start gap-2"}>
      {!compact && (
        <label htmlFor={id} className="w-24 shrink-0 truncate pt-1 font-mono text-[11px] text-emerald-300" title={name}>
          {name}
        </label>
      )}
      <textarea
        id={id}
        aria-label={label}
        rows={rows}
        value={value}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        placeholder={compact ? name : `Valore per ${name}…`}
        className="min-w-0 flex-1 resize-none rounded border border-zinc-800 bg-zinc-950 px-2 py-1 text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none"
        style={compact ? { width: "100%" } : undefined}
      />
    </div>
  );
}

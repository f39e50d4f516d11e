import type { ComponentProps } from "react";
import type { ExtraProps } from "react-markdown";

/** A task list's box: it has no label of its own, so its state names it. */
export function TaskCheckbox({ node: _node, ...props }: ComponentProps<"input"> & ExtraProps) {
  const label = props.type === "checkbox" ? (props.checked ? "Attività completata" : "Attività da fare") : undefined;
  return <input {...props} aria-label={props["aria-label"] ?? label} />;
}

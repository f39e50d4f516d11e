import { isValidElement, type ReactNode } from "react";

/** Plain text of rendered content, as a reader would copy it. */
export function childrenText(node: ReactNode): string {
  if (typeof node === "string") return node;
  if (typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(childrenText).join("");
  if (isValidElement<{ children?: ReactNode }>(node)) return childrenText(node.props.children);
  return "";
}

const LANGUAGE = /language-([\w-]+)/;

/** The language named by a rendered `code` element's class, or "". */
export function codeLanguageOf(element: ReactNode): string {
  if (!isValidElement<{ className?: unknown }>(element)) return "";
  const { className } = element.props;
  if (typeof className !== "string") return "";
  return LANGUAGE.exec(className)?.[1] ?? "";
}

import type { Root } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import type { ReactNode } from "react";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import type { Components } from "react-markdown";

/** A rendered block's tree as React elements, with the preview's own components. */
export function hastToReact(tree: Root, components: Components): ReactNode {
  return toJsxRuntime(tree, {
    Fragment,
    components: components as Parameters<typeof toJsxRuntime>[1]["components"],
    ignoreInvalidStyle: true,
    jsx,
    jsxs,
    passKeys: true,
  });
}

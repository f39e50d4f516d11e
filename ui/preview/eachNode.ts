// A tree walk with unist-util-visit's order and return values, minus its
// cost: that one builds an array of ancestors and a closure for every node.
// A rendered block of maths has thousands of nodes and each render walks
// its tree several times, so on a long note the walks alone made tens of
// megabytes of garbage.

import type { Element, ElementContent, Root } from "hast";

/** Leave this node's children out. */
export const SKIP = "skip";
/** Stop the whole walk. */
export const EXIT = false;

type Node = Root | ElementContent;
type Parent = Root | Element;

/**
 * What a visitor returns: nothing to go on as usual, `SKIP`, `EXIT`, or
 * the index in `parent` to go on from after it changed the parent's
 * children (the node's own children are still walked, as with visit).
 */
export type Step = void | undefined | typeof SKIP | typeof EXIT | number;

type Visitor<T> = (node: T, index: number | undefined, parent: Parent | undefined) => Step;

/** Calls `visitor` on `tree` and every node below it, parents first. */
export function eachNode(tree: Node, visitor: Visitor<Node>): void {
  walk(tree, undefined, undefined, visitor, null);
}

/** Calls `visitor` on every element of `tree`; other nodes are only walked through. */
export function eachElement(tree: Node, visitor: Visitor<Element>): void {
  walk(tree, undefined, undefined, visitor as Visitor<Node>, "element");
}

/** The step the walk takes after the node; `EXIT` ends it. */
function walk(node: Node, index: number | undefined, parent: Parent | undefined, visitor: Visitor<Node>, type: string | null): Step {
  const step = type === null || node.type === type ? visitor(node, index, parent) : undefined;
  if (step === EXIT) return EXIT;
  if (step !== SKIP && (node.type === "root" || node.type === "element")) {
    const children = node.children as ElementContent[];
    for (let at = 0; at > -1 && at < children.length; ) {
      const next = walk(children[at], at, node, visitor, type);
      if (next === EXIT) return EXIT;
      at = typeof next === "number" ? next : at + 1;
    }
  }
  return step;
}

import type { Element, ElementContent, Root } from "hast";
import { CONTINUE, EXIT as VISIT_EXIT, SKIP as VISIT_SKIP, visit } from "unist-util-visit";
import { describe, expect, it } from "vitest";
import { EXIT, SKIP, eachElement, eachNode, type Step } from "./eachNode";

// Seeded, so that a failure names the tree it failed on.
function random(seed: number) {
  let state = seed;
  return (n: number) => {
    state = (state + 0x6d2b79f5) | 0;
    let t = Math.imul(state ^ (state >>> 15), 1 | state);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) % n;
  };
}

let label = 0;
function tree(seed: number): Root {
  const next = random(seed);
  const grow = (depth: number): ElementContent[] =>
    Array.from({ length: next(depth > 3 ? 2 : 4) }, (): ElementContent => {
      const id = label++;
      if (next(3) === 0) return { type: "text", value: `t${id}` };
      return { type: "element", tagName: `e${id}`, properties: {}, children: grow(depth + 1) };
    });
  return { type: "root", children: grow(0) };
}

const idOf = (node: Root | ElementContent) => (node.type === "element" ? node.tagName : node.type === "text" ? node.value : "root");

/**
 * What the preview's visitors do, chosen by the node's name: remove it,
 * put its children in its place, leave its children out, stop the walk.
 */
function act(node: Root | ElementContent, index: number | undefined, parent: Root | Element | undefined, exitAt: string): "remove" | "unwrap" | "skip" | "exit" | null {
  const id = idOf(node);
  if (id === exitAt) return "exit";
  const n = Number(id.slice(1));
  if (!parent || index === undefined || Number.isNaN(n)) return null;
  if (n % 7 === 0) {
    parent.children.splice(index, 1);
    return "remove";
  }
  if (n % 11 === 0 && node.type === "element") {
    parent.children.splice(index, 1, ...node.children);
    return "unwrap";
  }
  return n % 5 === 0 ? "skip" : null;
}

describe("eachNode", () => {
  const seeds = Array.from({ length: 40 }, (_, i) => i + 1);
  it.each([false, true])("walks, changes and stops as unist-util-visit does (elements only: %s)", (elementsOnly) => {
    for (const seed of seeds) {
      label = 0;
      const ours = tree(seed);
      const theirs = structuredClone(ours);
      const exitAt = seed % 3 === 0 ? `e${seed * 2}` : "none";
      const oursSeen: string[] = [];
      const theirsSeen: string[] = [];
      const mine = (node: Root | ElementContent, index: number | undefined, parent: Root | Element | undefined): Step => {
        oursSeen.push(`${idOf(node)}@${index}`);
        const done = act(node, index, parent, exitAt);
        return done === "exit" ? EXIT : done === "skip" ? SKIP : done ? index : undefined;
      };
      // unist-util-visit's types also admit MDX nodes, which these trees never hold.
      const reference = (visited: unknown, index: number | undefined, parentOf: unknown) => {
        const node = visited as Root | ElementContent;
        const parent = parentOf as Root | Element | undefined;
        theirsSeen.push(`${idOf(node)}@${index}`);
        const done = act(node, index, parent, exitAt);
        return done === "exit" ? VISIT_EXIT : done === "skip" ? VISIT_SKIP : done ? index : CONTINUE;
      };
      if (elementsOnly) {
        eachElement(ours, mine);
        visit(theirs, "element", reference);
      } else {
        eachNode(ours, mine);
        visit(theirs, reference);
      }
      expect(oursSeen, `seed ${seed}`).toEqual(theirsSeen);
      expect(ours, `seed ${seed}`).toEqual(theirs);
    }
  });
});

// axe-core run inside the real web view: its source is evaluated in the page
// once, then each screen is checked as the user sees it at that moment.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import type { Session } from "./webdriver";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export interface AxeViolation {
  id: string;
  impact: "minor" | "moderate" | "serious" | "critical" | null;
  help: string;
  /** The offending elements, as selectors with axe's short reason. */
  nodes: string[];
}

/** axe's violations on the page as it is now (a fresh injection if the page reloaded). */
export async function axeViolations(session: Session): Promise<AxeViolation[]> {
  const present = await session.execute<boolean>("return typeof window.axe === 'object'");
  if (!present) await session.execute(`${axeSource}\n;return true;`);
  return session.evaluate<AxeViolation[]>(`
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => n.target.join(" ") + " — " + (n.failureSummary || "").replace(/\\s+/g, " ").slice(0, 200)),
    }));`);
}

/** The violations a story must not leave: serious and critical. */
export const blocking = (vs: AxeViolation[]) => vs.filter((v) => v.impact === "serious" || v.impact === "critical");

/** One line per violation, grouped by impact, for the run's log. */
export function describeViolations(screen: string, vs: AxeViolation[]): string {
  if (vs.length === 0) return `${screen}: nessuna violazione`;
  return [`${screen}:`, ...vs.map((v) => `  [${v.impact}] ${v.id} (${v.nodes.length}): ${v.help}\n    ${v.nodes.slice(0, 8).join("\n    ")}`)].join("\n");
}

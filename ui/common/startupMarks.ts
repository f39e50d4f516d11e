/**
 * Marks a start-up step on the page's clock, the first time only; the host's
 * start-up trace reads the marks back (bench/startup prints them).
 */
export function markStartup(step: string): void {
  const name = `folioray:${step}`;
  if (typeof performance === "undefined" || performance.getEntriesByName(name).length > 0) return;
  performance.mark(name);
}

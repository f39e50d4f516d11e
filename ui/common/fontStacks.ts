// A family of a font stack that this machine lacks is looked up again for
// every size and weight the page uses, and at start those look-ups are a
// good part of the first layout. So the stacks are cut, once and before the
// first render, to the families the web view finds here: each family is
// measured on a canvas against a font of another kind, so it counts as
// found exactly when the view would draw with it. The style sheets name the
// whole stack as the fallback of the same custom property.

/** Each stack the interface names, by the custom property that carries it; the last entry is generic. */
export const FONT_STACKS = {
  "--ui-font-sans": ["-apple-system", "BlinkMacSystemFont", '"Segoe UI"', "Roboto", "sans-serif"],
  "--ui-font-code": ['"JetBrains Mono"', "ui-monospace", "monospace"],
  "--ui-font-mono": [
    "ui-monospace",
    "SFMono-Regular",
    "Menlo",
    "Monaco",
    "Consolas",
    '"Liberation Mono"',
    '"Courier New"',
    "monospace",
  ],
} as const;

/** The width of a sample text drawn in a CSS font (`72px Roboto, monospace`). */
export type MeasureText = (font: string) => number;

/** The families of `stack` that `measure` finds, and its generic family at the end. */
export function fittedStack(stack: readonly string[], measure: MeasureText): string[] {
  const generic = stack[stack.length - 1];
  // Against a font of another kind, a missing family measures as that font.
  const contrast = generic === "monospace" ? "serif" : "monospace";
  const without = measure(`72px ${contrast}`);
  return [...stack.slice(0, -1).filter((family) => measure(`72px ${family}, ${contrast}`) !== without), generic];
}

function canvasMeasure(): MeasureText | null {
  const context = typeof document === "undefined" ? null : document.createElement("canvas").getContext?.("2d");
  if (!context) return null;
  return (font) => {
    context.font = font;
    return context.measureText("mmmmmmmmmmwwwwwiiiiilll 0123456789").width;
  };
}

type Fitted = Record<string, string>;

const STORAGE_KEY = "fol:fontStacks";

function fitAll(measure: MeasureText): Fitted {
  return Object.fromEntries(Object.entries(FONT_STACKS).map(([property, stack]) => [property, fittedStack(stack, measure).join(", ")]));
}

function stored(storage: Storage): Fitted | null {
  try {
    const value: unknown = JSON.parse(storage.getItem(STORAGE_KEY) ?? "null");
    if (typeof value !== "object" || value === null) return null;
    const entries = Object.entries(value);
    const known = entries.length === Object.keys(FONT_STACKS).length && entries.every(([k, v]) => k in FONT_STACKS && typeof v === "string");
    return known ? (value as Fitted) : null;
  } catch {
    return null;
  }
}

function apply(root: HTMLElement, fitted: Fitted): void {
  for (const [property, stack] of Object.entries(fitted)) root.style.setProperty(property, stack);
}

/**
 * Sets each stack's custom property on `root` to the families found here.
 * The last run's finding is used at once and checked again in idle time
 * after start (fonts may have come or gone meanwhile); without a canvas the
 * stacks stay whole.
 */
export function fitFontStacks(
  root: HTMLElement,
  storage: Storage,
  later: (check: () => void) => void,
  measure: () => MeasureText | null = canvasMeasure,
): void {
  const take = (fitted: Fitted): void => {
    apply(root, fitted);
    try {
      storage.setItem(STORAGE_KEY, JSON.stringify(fitted));
    } catch {
      // Measured again next time.
    }
  };
  const measuring = () => {
    const measureText = measure();
    return measureText ? fitAll(measureText) : null;
  };
  const last = stored(storage);
  if (last === null) {
    const fitted = measuring();
    if (fitted) take(fitted);
    return;
  }
  apply(root, last);
  later(() => {
    const fitted = measuring();
    if (fitted && JSON.stringify(fitted) !== JSON.stringify(last)) take(fitted);
  });
}

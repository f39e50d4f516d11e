// KaTeX's faces load when a formula first uses them, after the preview is
// on screen: its formulas show blank until then and the page lays out again.
const COMMON_FACES = ["16px KaTeX_Main", "italic 16px KaTeX_Math", "bold 16px KaTeX_Main", "16px KaTeX_Size2"];

/** Loads the faces most formulas use when `text` may hold one, so that they come with the first preview. */
export function loadMathFontsFor(text: string): void {
  if (typeof document === "undefined" || !document.fonts || !/\$|\\\(|\\\[/.test(text)) return;
  for (const face of COMMON_FACES) document.fonts.load(face).catch(() => {});
}

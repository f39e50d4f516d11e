import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { FONT_STACKS, fitFontStacks, fittedStack, type MeasureText } from "./fontStacks";

// A machine's fonts as the canvas sees them: a family found draws with its
// own width, a missing one falls to the next font of the font string.
function machine(installed: Record<string, number>, generics = { monospace: 600, serif: 500, "sans-serif": 550 }): MeasureText {
  const widths: Record<string, number> = { ...generics, ...installed };
  return (font) => {
    const families = font.replace(/^72px /, "").split(", ");
    const found = families.find((family) => family in widths);
    if (found === undefined) throw new Error(`no font for ${font}`);
    return widths[found];
  };
}

describe("fitting a font stack to the machine", () => {
  it.each<{ what: string; installed: Record<string, number>; stack: readonly string[]; fitted: string[] }>([
    { what: "nothing of it installed", installed: {}, stack: FONT_STACKS["--ui-font-sans"], fitted: ["sans-serif"] },
    { what: "one family installed", installed: { Roboto: 530 }, stack: FONT_STACKS["--ui-font-sans"], fitted: ["Roboto", "sans-serif"] },
    {
      what: "a keyword the view maps to a font of its own",
      installed: { "-apple-system": 540, '"Segoe UI"': 545 },
      stack: FONT_STACKS["--ui-font-sans"],
      fitted: ["-apple-system", '"Segoe UI"', "sans-serif"],
    },
    {
      what: "a monospaced family as wide as the generic monospace",
      installed: { '"Liberation Mono"': 600 },
      stack: FONT_STACKS["--ui-font-mono"],
      fitted: ['"Liberation Mono"', "monospace"],
    },
    { what: "the code stack with its family", installed: { '"JetBrains Mono"': 610 }, stack: FONT_STACKS["--ui-font-code"], fitted: ['"JetBrains Mono"', "monospace"] },
  ])("$what", ({ installed, stack, fitted }) => {
    expect(fittedStack(stack, machine(installed))).toEqual(fitted);
  });

  it("a sans-serif family as wide as the generic sans-serif still counts: it is measured against monospace", () => {
    expect(fittedStack(FONT_STACKS["--ui-font-sans"], machine({ Roboto: 550 }))).toEqual(["Roboto", "sans-serif"]);
  });
});

describe("the style sheets", () => {
  const sheets = ["ui/index.css", "ui/preview/prose-md.css", "tailwind.config.ts"].map((path) => readFileSync(path, "utf8")).join("\n");

  it.each(Object.entries(FONT_STACKS))("name %s with the whole stack as its fallback", (property, stack) => {
    const uses = [...sheets.matchAll(new RegExp(`var\\(${property}, ([^)]*)\\)`, "g"))].map((m) => m[1]);
    expect(uses.length).toBeGreaterThan(0);
    for (const fallback of uses) expect(fallback.split(", ")).toEqual(stack);
  });
});

describe("fitting the stacks at start", () => {
  function memoryStorage(): Storage {
    const items = new Map<string, string>();
    return {
      get length() {
        return items.size;
      },
      clear: () => items.clear(),
      getItem: (key) => items.get(key) ?? null,
      key: (i) => [...items.keys()][i] ?? null,
      removeItem: (key) => void items.delete(key),
      setItem: (key, value) => void items.set(key, String(value)),
    };
  }
  function fakeRoot() {
    const props = new Map<string, string>();
    const element = { style: { setProperty: (name: string, value: string) => void props.set(name, value) } } as unknown as HTMLElement;
    return { element, props };
  }

  it("measures on the first run, then starts from the last finding and checks it again later", () => {
    const storage = memoryStorage();
    let measured = 0;
    let fonts: Record<string, number> = { Roboto: 530 };
    const measure = () => {
      measured++;
      return machine(fonts);
    };
    const checks: (() => void)[] = [];

    const first = fakeRoot();
    fitFontStacks(first.element, storage, (check) => checks.push(check), measure);
    expect(first.props.get("--ui-font-sans")).toBe("Roboto, sans-serif");
    expect(first.props.get("--ui-font-mono")).toBe("monospace");
    expect([measured, checks.length]).toEqual([1, 0]);

    // The next start measures nothing before its first frame.
    const second = fakeRoot();
    fitFontStacks(second.element, storage, (check) => checks.push(check), measure);
    expect(second.props.get("--ui-font-sans")).toBe("Roboto, sans-serif");
    expect([measured, checks.length]).toEqual([1, 1]);
    // Roboto was removed and JetBrains Mono installed since: the later check follows.
    fonts = { '"JetBrains Mono"': 610 };
    checks[0]();
    expect(second.props.get("--ui-font-sans")).toBe("sans-serif");
    expect(second.props.get("--ui-font-code")).toBe('"JetBrains Mono", monospace');

    const third = fakeRoot();
    fitFontStacks(third.element, storage, () => {}, measure);
    expect(third.props.get("--ui-font-code")).toBe('"JetBrains Mono", monospace');
  });

  it.each(["not json", "[]", '{"--ui-font-sans":"Roboto"}', '{"--altro":"x","--ui-font-code":"a","--ui-font-mono":"b"}'])(
    "a stored finding it cannot use (%s) is measured again at once",
    (saved) => {
      const storage = memoryStorage();
      storage.setItem("fol:fontStacks", saved);
      const target = fakeRoot();
      const later: (() => void)[] = [];
      fitFontStacks(target.element, storage, (check) => later.push(check), () => machine({}));
      expect(target.props.get("--ui-font-sans")).toBe("sans-serif");
      expect(later).toEqual([]);
    },
  );

  it("without a canvas the stacks stay whole", () => {
    const target = fakeRoot();
    fitFontStacks(target.element, memoryStorage(), () => {}, () => null);
    expect(target.props.size).toBe(0);
  });
});

// Stories about a note leaving the app: saved as a standalone HTML page
// through the native save dialog and read in a real browser, and printed to
// a PDF file through the print dialog.

import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App, repoRoot, screenshotDir } from "./harness/app";
import { hostCall } from "./harness/bridge";
import { Chromium } from "./harness/chromium";
import { windowsTitled } from "./harness/desktop";
import { buildVault, clickRow, dismissMessageBoxes, messageBoxes, reopenWith, waitForEditorText } from "./harness/notes";
import { PlainApp, xdotool } from "./harness/plainLaunch";
import { sleep, waitFor } from "./harness/processes";
import type { Session } from "./harness/webdriver";

const flowchart = ["graph TD", "  A[Inizio] --> B{Scelta}", "  B -->|sì| C[Fine]"].join("\n");

const article = [
  "---",
  "autore: Ada",
  "tags: export, prova",
  "---",
  "",
  "# Perché è così",
  "",
  "Un paragrafo con **grassetto**, un [collegamento](https://example.com/guida) e la formula $E = mc^2$.",
  "",
  "$$",
  "\\int_0^1 x\\,dx = \\frac{1}{2}",
  "$$",
  "",
  "```mermaid",
  flowchart,
  "```",
  "",
  "```mermaid",
  "graph TD",
  "  A[[[ rotto",
  "```",
  "",
  "```js",
  "const risposta = 42;",
  "```",
  "",
  "<script>window.__pwned = 'script'</script>",
  "",
  '<img src="nessuna-immagine.png" onerror="window.__pwned = \'img\'">',
  "",
  "```mermaid",
  "sequenceDiagram",
  "  Ada->>Bruno: Ciao",
  "  loop Ogni giorno",
  "    Bruno-->>Ada: Risposta",
  "  end",
  "```",
  "",
].join("\n");

/**
 * The contrast of every label of the page's drawings against what is
 * painted under its middle: an HTML label's own box, else the last filled
 * shape drawn before it there, else the drawing's light box. Runs in the
 * browser; one row per label.
 */
const diagramLabelContrast = `(() => {
  const rgb = (c) => { const m = c.match(/[\\d.]+/g) || []; return { r: +m[0], g: +m[1], b: +m[2], a: m[3] === undefined ? 1 : +m[3] }; };
  const lum = ({ r, g, b }) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const over = (top, under) => ({ r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a), b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const paint = (fill, alpha) => (!fill || !fill.startsWith("rgb") ? null : { ...rgb(fill), a: rgb(fill).a * alpha });
  const rows = [];
  for (const box of document.querySelectorAll(".mermaid-rendered")) {
    const page = rgb(getComputedStyle(box).backgroundColor);
    const shapes = [...box.querySelectorAll("svg rect, svg polygon, svg path, svg circle, svg ellipse")];
    // The element holding the words themselves: a tspan's fill wins over its text's.
    const own = (el) => [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
    const labels = [...box.querySelectorAll("svg text, svg tspan, svg foreignObject *")].filter((el) => own(el) && el.getClientRects().length > 0);
    for (const el of labels) {
      const css = getComputedStyle(el);
      const html = !(el instanceof SVGElement);
      const ink = rgb(html ? css.color : css.fill);
      const r = el.getBoundingClientRect();
      const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
      let under = null;
      for (let a = el; html && a && !(a instanceof SVGElement); a = a.parentElement) {
        const c = paint(getComputedStyle(a).backgroundColor, 1);
        if (c && c.a > 0) { under = over(c, page); break; }
      }
      if (!under) {
        const drawnUnder = shapes.filter((s) => {
          if (!(s.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING)) return false;
          const b = s.getBoundingClientRect();
          return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
        });
        for (const s of drawnUnder.reverse()) {
          const st = getComputedStyle(s);
          const c = paint(st.fill, +st.fillOpacity * +st.opacity);
          if (c && c.a > 0) { under = over(c, page); break; }
        }
      }
      under = under || page;
      const [hi, lo] = [lum(over(ink, under)), lum(under)].sort((p, q) => q - p);
      rows.push({ text: el.textContent.trim(), ratio: Math.round(((hi + 0.05) / (lo + 0.05)) * 100) / 100 });
    }
  }
  return rows;
})()`;

/** Opens the header's export menu and picks an item, as a user does with the mouse. */
async function exportVia(session: Session, item: "Esporta come HTML" | "Esporta come PDF"): Promise<void> {
  await session.click(await session.find('header button[title="Esporta"]'));
  const items = await session.findAll('[role="menuitem"]');
  for (const el of items) {
    if ((await session.text(el)) === item) return session.click(el);
  }
  throw new Error(`no menu item ${item}`);
}

/** The save dialog the app opened: a window above the app's, titled like it. */
async function saveDialog(): Promise<string> {
  const [id] = await waitFor("the save dialog", () => {
    const ids = messageBoxes();
    return ids.length ? ids : null;
  }, 30000);
  xdotool("windowfocus", "--sync", id);
  await sleep(300);
  return id;
}

function toastText(session: Session): Promise<string | null> {
  return session.execute<string | null>("return document.querySelector('[data-toast]')?.textContent ?? null");
}

const htmlFiles = (dir: string) => readdirSync(dir).filter((f) => f.endsWith(".html"));

// Three diagrams written three ways: each must reach the page as its own drawing.
const threeFences = [
  "# Tre recinti",
  "",
  "~~~mermaid",
  "graph LR",
  "  P1[Primo] --> P2[Tilde]",
  "~~~",
  "",
  "- una voce con il suo diagramma",
  "",
  "  ```mermaid",
  "  graph LR",
  "    S1[Secondo] --> S2[Lista]",
  "  ```",
  "",
  "```mermaid",
  "graph LR",
  "  T1[Terzo] --> T2[Apici]",
  "```",
  "",
].join("\n");

describe("exporting a note as a standalone HTML page", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "vault"), { "appunti.md": article, "recinti.md": threeFences });
    await reopenWith(app, { vault, active: join(vault, "appunti.md") });
    await waitFor("the note's diagram in the preview", () =>
      app.session.execute<boolean>("return !!document.querySelector('.mermaid-svg svg')"),
    60000);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("cancelling the save dialog writes nothing and says nothing", async () => {
    await exportVia(app.session, "Esporta come HTML");
    const dialog = await saveDialog();
    xdotool("key", "Escape");
    await waitFor("the dialog to close", () => !windowsTitled("Folioray").includes(dialog));
    await sleep(500);
    expect(htmlFiles(app.home)).toEqual([]);
    expect(htmlFiles(vault)).toEqual([]);
    expect(await toastText(app.session)).toBeNull();
    expect(app.alerts).toEqual([]);
  });

  it("a file that cannot be written gives the Italian error and no success message", async () => {
    await exportVia(app.session, "Esporta come HTML");
    await saveDialog();
    // Nothing can be created in /proc, not even by root.
    xdotool("key", "ctrl+a");
    xdotool("type", "--delay", "5", "/proc/rifiutato.html");
    await sleep(300);
    xdotool("key", "Return");
    await waitFor("the error message", () => app.alerts.length > 0, 30000);
    expect(app.alerts[0]).toMatch(/^Errore export HTML:\n\S/);
    expect(existsSync("/proc/rifiutato.html")).toBe(false);
    expect(await toastText(app.session)).toBeNull();
    await dismissMessageBoxes();
  });

  it("saves the suggested file, which a browser shows with the drawing inline, the maths typeset and no script", async () => {
    await exportVia(app.session, "Esporta come HTML");
    await saveDialog();
    // The suggested name in the suggested folder, the note's own, as it is.
    xdotool("key", "Return");
    const file = join(vault, "perche-e-cosi.html");
    await waitFor("the exported file", () => existsSync(file), 30000);
    await waitFor("the confirmation", async () => (await toastText(app.session)) === "HTML esportato in «perche-e-cosi.html».");
    expect(htmlFiles(vault)).toEqual(["perche-e-cosi.html"]);
    expect(htmlFiles(app.home)).toEqual([]);

    const html = readFileSync(file, "utf8");
    expect(html.startsWith('<!doctype html>\n<html lang="it">\n<head>\n')).toBe(true);
    expect(html).toContain("<title>Perché è così</title>");
    expect(html).not.toMatch(/<script|onerror=/i);

    const browser = await Chromium.start();
    try {
      const page = await browser.open(file);
      const shown = await page.evaluate<Record<string, unknown>>(`(() => {
        const drawings = [...document.querySelectorAll(".mermaid-rendered")];
        const svg = drawings[0]?.querySelector(":scope > svg");
        const failed = drawings[1]?.querySelector(":scope > pre");
        const inline = document.querySelector("p .katex .katex-html");
        const display = document.querySelector(".katex-display .katex-html");
        return {
          title: document.title,
          drawings: drawings.length,
          svgTag: svg ? svg.namespaceURI : null,
          svgText: svg ? svg.textContent : "",
          svgWidth: svg ? svg.getBoundingClientRect().width : 0,
          failedText: failed ? failed.textContent : null,
          failedColour: failed ? getComputedStyle(failed).color : null,
          mermaidCode: document.querySelectorAll("code.language-mermaid").length,
          inlineMath: inline ? [inline.getBoundingClientRect().width, inline.getBoundingClientRect().height] : null,
          displayMath: display ? display.getBoundingClientRect().width : 0,
          mathFont: document.querySelector(".katex .mord") ? getComputedStyle(document.querySelector(".katex .mord")).fontFamily : "",
          mathMl: document.querySelectorAll(".katex-mathml math").length,
          scripts: document.scripts.length,
          handlers: [...document.querySelectorAll("*")].filter((el) => [...el.attributes].some((a) => /^on/i.test(a.name))).length,
          pwned: window.__pwned ?? null,
          card: document.querySelector("main.document > aside.frontmatter-card")?.textContent ?? null,
          keyword: document.querySelector("pre code.hljs .hljs-keyword")?.textContent ?? null,
          link: document.querySelector("a")?.getAttribute("href") ?? null,
          background: getComputedStyle(document.body).backgroundColor,
        };
      })()`);
      expect(shown).toMatchObject({
        title: "Perché è così",
        drawings: 3,
        svgTag: "http://www.w3.org/2000/svg",
        failedText: "Diagramma mermaid non valido",
        failedColour: "rgb(185, 28, 28)",
        mermaidCode: 0,
        mathMl: 2,
        scripts: 0,
        handlers: 0,
        pwned: null,
        keyword: "const",
        link: "https://example.com/guida",
        background: "rgb(255, 255, 255)",
      });
      expect(shown.svgText).toContain("Inizio");
      expect(shown.svgWidth).toBeGreaterThan(50);
      expect((shown.inlineMath as number[]).every((n) => n > 0)).toBe(true);
      expect(shown.displayMath).toBeGreaterThan(0);
      expect(shown.mathFont).toMatch(/KaTeX_/);
      expect(shown.card).toContain("Ada");
      await page.screenshot(join(screenshotDir, "export-html-in-chromium.png"));
      // Every label of the drawings reads against what is under it, the light box included.
      const labels = await page.evaluate<{ text: string; ratio: number }[]>(diagramLabelContrast);
      expect(labels.map((l) => l.text)).toEqual(expect.arrayContaining(["Inizio", "Ciao", "Risposta", "[Ogni giorno]"]));
      expect(labels.filter((l) => l.ratio < 4.5)).toEqual([]);
    } finally {
      await browser.stop();
    }
  });

  it("a page saved in a folder outside the vault, chosen in the dialog, is written there once and never read back", async () => {
    const folder = mkdtempSync(join(tmpdir(), "folioray-e2e-export-"));
    try {
      const file = join(folder, "fuori.html");
      await exportVia(app.session, "Esporta come HTML");
      await saveDialog();
      xdotool("key", "ctrl+a");
      xdotool("type", "--delay", "5", file);
      await sleep(300);
      xdotool("key", "Return");
      await waitFor("the exported file", () => existsSync(file), 30000);
      expect(readFileSync(file, "utf8")).toContain("<title>Perché è così</title>");

      // The dialog allowed that one write, nothing more: a script in the page
      // can neither read the file nor write it again.
      expect(await hostCall(app.session, "fs_read_text_file", { path: file })).toEqual({
        ok: false,
        error: `Percorso non consentito, fuori dalle cartelle accessibili: ${file}`,
      });
      expect((await hostCall(app.session, "fs_write_text_file", { path: file, data: "sovrascritto" })).ok).toBe(false);
      expect((await hostCall(app.session, "fs_write_text_file", { path: join(folder, "accanto.html"), data: "x" })).ok).toBe(false);
      expect(readFileSync(file, "utf8")).toContain("<title>Perché è così</title>");
      expect(readdirSync(folder)).toEqual(["fuori.html"]);
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it("a name typed with its extension over the offered one gets no second extension", async () => {
    await exportVia(app.session, "Esporta come HTML");
    await saveDialog();
    // The dialog selects the offered name without ".html": typing replaces just that.
    xdotool("type", "--delay", "5", "piano.html");
    await sleep(300);
    xdotool("key", "Return");
    await waitFor("the confirmation", async () => (await toastText(app.session)) === "HTML esportato in «piano.html».", 30000);
    expect(htmlFiles(vault).sort()).toEqual(["perche-e-cosi.html", "piano.html"]);
  });

  it("a tilde fence, a fence in a list item and a backtick fence each reach the page as their own drawing, in order", async () => {
    await clickRow(app.session, join(vault, "recinti.md"));
    await waitForEditorText(app.session, threeFences);
    // The preview draws all three: the page must show the same three.
    const drawnInPreview = await waitFor("the three diagrams in the preview", async () => {
      const texts = await app.session.execute<string[]>(
        "return [...document.querySelectorAll('[data-export-target] .mermaid-svg svg')].map((s) => s.textContent)",
      );
      return texts.length === 3 && texts;
    }, 60000);
    expect(drawnInPreview.map((t) => t.match(/Primo|Secondo|Terzo/)?.[0])).toEqual(["Primo", "Secondo", "Terzo"]);

    await exportVia(app.session, "Esporta come HTML");
    await saveDialog();
    xdotool("key", "Return");
    const file = join(vault, "tre-recinti.html");
    await waitFor("the exported file", () => existsSync(file), 30000);
    const html = readFileSync(file, "utf8");
    const drawings = [...html.matchAll(/<div class="mermaid-rendered">([\s\S]*?)<\/svg><\/div>/g)].map((m) => m[1]);
    expect(drawings).toHaveLength(3);
    expect(drawings.map((d) => [d.startsWith("<svg"), d.match(/Primo|Secondo|Terzo/g)])).toEqual([
      [true, ["Primo"]],
      [true, ["Secondo"]],
      [true, ["Terzo"]],
    ]);
    expect(html).not.toContain("language-mermaid");
    // The list item's drawing stays inside its item.
    expect(html).toMatch(/<li>[\s\S]*?<div class="mermaid-rendered"><svg[\s\S]*?Secondo[\s\S]*?<\/li>/);
    await app.screenshot("export-three-fences");
  });
});

const printed = [
  "# Relazione",
  "",
  "Testo con un [collegamento esterno](https://example.com/relazione) e un [rimando interno](#metodo).",
  "",
  "| Voce | Valore |",
  "| --- | ---: |",
  "| alfa | 1 |",
  "",
  "## Metodo",
  "",
  "Come si è lavorato, con **grassetto** e `codice`.",
  "",
  "```mermaid",
  "graph LR",
  "  A[Raccolta] --> B[Analisi]",
  "```",
  "",
  "## Risultati",
  "",
  "> Una citazione che resta intera.",
  "",
  "```js",
  "const risultato = 42;",
  "```",
  "",
  "## Conclusioni",
  "",
  "Fine della relazione.",
  "",
  "## Appendice",
  "",
  ...Array.from({ length: 40 }, (_, i) => `Nota ${i + 1} dell'appendice, abbastanza lunga da spingere il diagramma fuori dallo schermo.\n`),
  "```mermaid",
  "graph LR",
  "  X[Allegato] --> Y[Archivio]",
  "```",
  "",
].join("\n");

const sections = ["Relazione", "Metodo", "Risultati", "Conclusioni", "Appendice"];

/** What the test display shows over the app's window, its dialogs included. */
function grabScreen(name: string): void {
  execFileSync(join(repoRoot, "build/grab_window"), [join(screenshotDir, `${name}.png`)], {
    env: { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY },
  });
}

function pdfText(file: string, page: number): string {
  return execFileSync("pdftotext", ["-f", String(page), "-l", String(page), "-layout", file, "-"], { encoding: "utf8" });
}

describe("printing a note to PDF", () => {
  let home: string;
  let plain: PlainApp | undefined;

  beforeAll(() => {
    home = mkdtempSync(join(tmpdir(), "folioray-e2e-print-"));
  });
  afterAll(async () => {
    await plain?.kill();
    rmSync(home, { recursive: true, force: true });
  });

  it("from the editor view switches to the preview, opens the print dialog and prints A4 pages with a page per section", async () => {
    // The note open in the editor-only view, as the user left it last time.
    const setup = await App.launch({ home });
    const vault = buildVault(join(home, "vault"), { "relazione.md": printed });
    try {
      await setup.session.execute(
        `localStorage.setItem("fol:vault", JSON.stringify(arguments[0]));
         localStorage.setItem("fol:active", JSON.stringify(arguments[1]));
         localStorage.setItem("fol:view", JSON.stringify("editor"));`,
        vault,
        join(vault, "relazione.md"),
      );
      await setup.closeWindow();
    } finally {
      await setup.quit();
    }

    // A web view under a test driver ignores window.print(): this run is a plain one, driven by keys.
    plain = await PlainApp.launch(home);
    await plain.focus();
    await plain.keys("ctrl+k");
    await plain.type("pdf");
    await plain.keys("Return");
    const [dialog] = await waitFor("the print dialog", () => {
      const ids = windowsTitled("Print");
      return ids.length ? ids : null;
    }, 60000).catch((e) => {
      grabScreen("pdf-no-print-dialog");
      throw e;
    });
    xdotool("windowfocus", "--sync", dialog);
    await sleep(300);
    // The first printer in the list, "Print to File", then Print.
    xdotool("key", "Down");
    await sleep(500);
    grabScreen("pdf-print-dialog");
    xdotool("key", "alt+p");
    const pdf = join(home, "output.pdf");
    const info = await waitFor("the printed PDF", () => {
      if (!existsSync(pdf)) return null;
      try {
        return execFileSync("pdfinfo", [pdf], { encoding: "utf8" });
      } catch {
        return null;
      }
    }, 60000);
    await plain.close();
    plain = undefined;
    execFileSync("pdftoppm", ["-r", "60", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, join(screenshotDir, "pdf-first-page")]);

    expect(info).toMatch(/Page size:\s+595(\.\d+)? x 841\.89 pts \(A4\)|Page size:\s+595 x 842 pts \(A4\)/);
    const pages = Number(/Pages:\s+(\d+)/.exec(info)![1]);
    const texts = Array.from({ length: pages }, (_, i) => pdfText(pdf, i + 1));
    const lines = texts.map((t) => t.split("\n").map((l) => l.trim()).filter(Boolean));
    // Each section opens a page of its own, and no heading sits further down a page.
    expect(lines.map((l) => l[0]).filter((first) => sections.includes(first))).toEqual(sections);
    for (const page of lines) expect(page.slice(1).filter((line) => sections.includes(line))).toEqual([]);
    // Only the long appendix runs on to a further page.
    expect(pages).toBeGreaterThan(sections.length);
    expect(lines[pages - 1][0]).toMatch(/^Nota \d+ dell'appendice/);
    // Paper cannot follow links: web addresses are printed, anchors are not.
    const firstPage = texts[0].replace(/\s+/g, " ");
    expect(firstPage).toContain("collegamento esterno (https://example.com/relazione)");
    expect(firstPage).toContain("rimando interno.");
    expect(firstPage).not.toContain("(#metodo)");
    // Nothing of the app's chrome.
    expect(texts.join("\n")).not.toMatch(/Cerca comandi|MAPPA DOCUMENTO|parole/);
    // Every diagram was drawn before printing, the one far below the screen too.
    expect(texts[1]).toContain("Raccolta");
    expect(texts.join("\n")).toContain("Allegato");
    expect(texts.join("\n")).not.toContain("Rendering");
    // Margins of 18 mm at the sides and 20 mm at the top (1 mm = 2.835 pt).
    const words = execFileSync("pdftotext", ["-bbox", "-f", "1", "-l", "1", pdf, "-"], { encoding: "utf8" });
    const xs = [...words.matchAll(/xMin="([\d.]+)" yMin="([\d.]+)"/g)].map((m) => [Number(m[1]), Number(m[2])]);
    expect(Math.min(...xs.map(([x]) => x))).toBeGreaterThanOrEqual(18 * 2.835 - 1);
    expect(Math.min(...xs.map(([x]) => x))).toBeLessThan(18 * 2.835 + 6);
    expect(Math.min(...xs.map(([, y]) => y))).toBeGreaterThanOrEqual(20 * 2.835 - 1);

    // The preview view stays after printing: the next start shows it.
    const after = await App.launch({ home });
    try {
      expect(await after.session.execute("return JSON.parse(localStorage.getItem('fol:view'))")).toBe("preview");
      await waitFor("the preview pane", () => after.session.execute<boolean>("return !!document.querySelector('[data-export-target=\"true\"] h2')"));
    } finally {
      await after.quit();
    }
  });
});

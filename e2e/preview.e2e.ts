// Stories about reading a note: the rendered preview beside the editor (front
// matter card, heading ids, tables, tasks, maths, code with its copy button),
// the document map following the preview, and markup in a note that tries to
// run code.

import { chmodSync, existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { App } from "./harness/app";
import { clipboardText } from "./harness/desktop";
import { buildVault, clickRow, focusEditor, mouseClick, reopenWith, settledScreenshot } from "./harness/notes";
import { sleep, waitFor } from "./harness/processes";
import { waitForSnapshot } from "./harness/snapshot";
import type { Session } from "./harness/webdriver";

const filler = (n: number) =>
  Array.from({ length: n }, (_, i) => `Paragrafo ${i + 1} di riempimento, perché la pagina abbia di che scorrere.`).join("\n\n");

const guide = [
  "---",
  'title: "Guida di prova"',
  "tags: markdown; anteprima",
  "autore: Ada",
  "---",
  "",
  "# Intro",
  "",
  "Matematica in linea $E = mc^2$ e una riga",
  "spezzata a mano.",
  "",
  "$$",
  "\\int_0^1 x\\,dx = \\frac{1}{2}",
  "$$",
  "",
  "| Nome | Valore |",
  "| --- | ---: |",
  "| alfa | 1 |",
  "",
  "- [x] fatto",
  "- [ ] da fare",
  "",
  "```python",
  'print("ciao")',
  "```",
  "",
  "```",
  "testo semplice",
  "```",
  "",
  "<details><summary>Dettagli</summary>",
  "",
  "Contenuto nascosto.",
  "",
  "</details>",
  "",
  "## Intro",
  "",
  "Seconda intro.",
  "",
  "## Sezione lunga",
  "",
  filler(40),
  "",
  "### Fondo",
  "",
  filler(40),
  "",
].join("\n");

const hostile = [
  "# Tentativi",
  "",
  '<img src="nessuna-immagine.png" onerror="window.__pwned = \'img\'">',
  "",
  "<script>window.__pwned = 'script'</script>",
  "",
  '<iframe srcdoc="<script>parent.__pwned = \'iframe\'</script>"></iframe>',
  "",
  "[un collegamento](javascript:window.__pwned='link')",
  "",
].join("\n");

const PANE = '[data-export-target="true"]';

interface MapEntry {
  text: string;
  href: string;
  active: boolean;
}

function mapEntries(session: Session): Promise<MapEntry[]> {
  return session.execute<MapEntry[]>(`
    return [...document.querySelectorAll("aside[aria-label='Mappa documento'] a[href^='#']")].map((a) => ({
      text: a.textContent,
      href: a.getAttribute("href"),
      active: a.getAttribute("aria-current") === "location",
    }));`);
}

function activeEntry(session: Session): Promise<string | undefined> {
  return mapEntries(session).then((entries) => entries.find((e) => e.active)?.href);
}

/** Top of the element `css` relative to the preview pane's top, in pixels. */
function offsetInPane(session: Session, css: string): Promise<number> {
  return session.execute<number>(
    `const pane = document.querySelector(${JSON.stringify(PANE)});
     return document.querySelector(arguments[0]).getBoundingClientRect().top - pane.getBoundingClientRect().top;`,
    css,
  );
}

describe("the preview and the document map", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    vault = buildVault(join(app.home, "vault"), { "guida.md": guide, "tentativi.md": hostile });
    await reopenWith(app, { vault, active: join(vault, "guida.md") });
    // The preview fills in over a few frames: read it once it says it is complete.
    await waitFor("the whole preview of the guide", () =>
      app.session.execute<boolean>(
        `return !!document.querySelector('${PANE} h2#intro-1') && !document.querySelector('${PANE} [aria-busy]')`,
      ),
    );
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("renders the note: card, heading ids, table, tasks, maths, code and raw details", async () => {
    // The preview fills in block by block after its first heading shows; the
    // story reads it again until the whole note is there.
    const read = () => app.session.execute<Record<string, unknown>>(`
      const pane = document.querySelector(${JSON.stringify(PANE)});
      const card = pane.querySelector(".prose-md > div:first-child");
      return {
        cardTitle: card.querySelector("h2")?.textContent,
        cardRows: [...card.querySelectorAll("dt")].map((dt) => dt.textContent + "=" + dt.nextElementSibling.textContent),
        tags: [...card.querySelectorAll("dd span span")].map((s) => s.textContent),
        frontMatterInBody: pane.innerText.includes("autore: Ada"),
        headings: [...pane.querySelectorAll("h1, h2, h3")].filter((h) => !card.contains(h)).map((h) => h.tagName + "#" + h.id),
        table: [...pane.querySelectorAll("table tr")].map((tr) => [...tr.children].map((c) => c.textContent)),
        rightAligned: getComputedStyle(pane.querySelector("table td:last-child")).textAlign,
        tasks: [...pane.querySelectorAll("li input[type=checkbox]")].map((i) => [i.checked, i.disabled]),
        inlineMath: !!pane.querySelector("p .katex:not(.katex-display .katex)"),
        displayMath: !!pane.querySelector(".katex-display"),
        mathFont: getComputedStyle(pane.querySelector(".katex .mord")).fontFamily,
        hardBreak: !!pane.querySelector("p br"),
        labels: [...pane.querySelectorAll(".code-lang-label")].map((l) => l.textContent),
        pythonColoured: pane.querySelectorAll("code.language-python .hljs-built_in, code.language-python .hljs-string").length,
        details: pane.querySelector("details summary")?.textContent,
        detailsOpen: pane.querySelector("details").open,
      };`);
    const whole = {
      cardTitle: "Guida di prova",
      tags: ["markdown", "anteprima"],
      frontMatterInBody: false,
      headings: ["H1#intro", "H2#intro-1", "H2#sezione-lunga", "H3#fondo"],
      table: [["Nome", "Valore"], ["alfa", "1"]],
      rightAligned: "right",
      tasks: [[true, true], [false, true]],
      inlineMath: true,
      displayMath: true,
      hardBreak: true,
      details: "Dettagli",
      detailsOpen: false,
    };
    const page = await waitForSnapshot("the whole note in the preview", read, (p) => {
      try {
        expect(p).toMatchObject(whole);
        return true;
      } catch {
        return false;
      }
    });
    expect(page).toMatchObject(whole);
    expect(page.cardRows).toContain("autore=Ada");
    expect(page.labels).toContain("python");
    expect(page.pythonColoured).toBeGreaterThan(0);
    // KaTeX's own fonts, served from the embedded assets.
    expect(page.mathFont).toMatch(/KaTeX/);
    const fontsLoaded = await app.session.evaluate<boolean>(
      "await document.fonts.ready; return [...document.fonts].some((f) => f.family.includes('KaTeX') && f.status === 'loaded');",
    );
    expect(fontsLoaded).toBe(true);
    await settledScreenshot(app, "preview-split-with-map");
  });

  it("copy buttons put the code and the section on the clipboard", async () => {
    await mouseClick(app.session, "code.language-python");
    await mouseClick(app.session, ".code-copy-btn");
    await waitFor("the python code on the clipboard", () => clipboardText() === 'print("ciao")');
    await waitFor("the button to say it copied", () =>
      app.session.execute<boolean>("return document.querySelector('.code-copy-btn').textContent.includes('Copiato')"),
    );

    // The second "Intro": its own section only, up to the next heading of its level.
    await mouseClick(app.session, "h2#intro-1");
    await mouseClick(app.session, "h2#intro-1 .heading-anchor");
    await waitFor("the section on the clipboard", () => clipboardText().startsWith("## Intro"));
    const section = clipboardText();
    expect(section).toContain("Seconda intro.");
    expect(section).not.toContain("Sezione lunga");
    expect(section).not.toContain("Matematica");
  });

  it("the map lists the headings, follows the scrolling and scrolls on click", async () => {
    const entries = await mapEntries(app.session);
    expect(entries.map((e) => [e.text, e.href])).toEqual([
      ["Intro", "#intro"],
      ["Intro", "#intro-1"],
      ["Sezione lunga", "#sezione-lunga"],
      ["Fondo", "#fondo"],
    ]);

    await app.session.execute(`document.querySelector(${JSON.stringify(PANE)}).scrollTop = 0;`);
    await waitFor("the first heading to be active", async () => (await activeEntry(app.session)) === "#intro");

    // Scrolling by hand until "Fondo" crosses the band near the top.
    await app.session.execute(
      `const pane = document.querySelector(${JSON.stringify(PANE)});
       const fondo = pane.querySelector("#fondo");
       pane.scrollTop += fondo.getBoundingClientRect().top - pane.getBoundingClientRect().top - pane.clientHeight * 0.2;`,
    );
    await waitFor("the map to follow to Fondo", async () => (await activeEntry(app.session)) === "#fondo");

    // A click on an entry brings its heading to the top of the pane.
    await app.session.click(await app.session.find("aside a[href='#sezione-lunga']"));
    await waitFor("the preview to scroll to the section", async () => {
      const top = await offsetInPane(app.session, "#sezione-lunga");
      return top >= -2 && top < 40;
    });
    await waitFor("the clicked entry to be active", async () => (await activeEntry(app.session)) === "#sezione-lunga");
  });

  it("typing in the editor updates the preview and the map", async () => {
    await focusEditor(app.session);
    await app.session.type("\n## Aggiunta\n");
    await waitFor("the new heading in the preview", () =>
      app.session.execute<boolean>(`return !!document.querySelector('${PANE} h2#aggiunta')`),
    );
    await waitFor("the new heading in the map", async () =>
      (await mapEntries(app.session)).some((e) => e.href === "#aggiunta" && e.text === "Aggiunta"),
    );
  });

  it("markup in a note never runs code", async () => {
    await clickRow(app.session, join(vault, "tentativi.md"));
    await waitFor("the note's preview", () =>
      app.session.execute<boolean>(`return !!document.querySelector('${PANE} h1#tentativi')`),
    );
    // The broken image has had its chance to fail.
    await sleep(500);
    const shown = await app.session.execute<Record<string, unknown>>(`
      const pane = document.querySelector(${JSON.stringify(PANE)});
      const img = pane.querySelector("img");
      return {
        img: !!img,
        handler: img ? img.getAttribute("onerror") : "missing",
        srcdoc: pane.querySelector("iframe")?.getAttribute("srcdoc") ?? null,
      };`);
    expect(shown).toEqual({ img: true, handler: null, srcdoc: null });

    await mouseClick(app.session, `${PANE} a`);
    await sleep(500);
    expect(await app.session.execute("return window.__pwned ?? null")).toBeNull();
    // Still the app's own page.
    expect(await app.session.execute("return location.href")).toBe("folioray://localhost/index.html");
  });

  it("the preview alone fills the window", async () => {
    await clickRow(app.session, join(vault, "guida.md"));
    await app.session.click(await app.session.find('header button[title="Preview"]'));
    await waitFor("the preview-only view", () =>
      app.session.execute<boolean>(`return !document.querySelector(".cm-content") && !!document.querySelector('${PANE} h2#intro-1')`),
    );
    await app.session.execute(`document.querySelector(${JSON.stringify(PANE)}).scrollTop = 0;`);
    await settledScreenshot(app, "preview-alone");
    await app.session.click(await app.session.find('header button[title="Split"]'));
  });
});

/** The environment of the app's web process: the one whose HOME is the app's. */
function webProcessEnvironment(home: string): Map<string, string> | null {
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    let environ: string;
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess")) continue;
      environ = readFileSync(`/proc/${pid}/environ`, "utf8");
    } catch {
      continue; // gone, or not ours to read
    }
    const entries = environ.split("\0").filter(Boolean).map((entry) => {
      const at = entry.indexOf("=");
      return [entry.slice(0, at), entry.slice(at + 1)] as [string, string];
    });
    const env = new Map(entries);
    if (env.get("HOME") === home) return env;
  }
  return null;
}

describe("a link to the web", () => {
  let app: App;
  let vault: string;

  beforeAll(async () => {
    app = await App.launch();
    // The user's browser: a program that writes down what it was started with.
    const browser = join(app.home, "browser.sh");
    writeFileSync(browser, '#!/bin/sh\nenv > "$HOME/browser.env"\nprintf "%s" "$1" > "$HOME/browser.url"\n');
    chmodSync(browser, 0o755);
    buildVault(join(app.home, ".local/share/applications"), {
      "browser-di-prova.desktop": `[Desktop Entry]\nType=Application\nName=Browser di prova\nExec=${browser} %u\nMimeType=x-scheme-handler/https;\n`,
    });
    buildVault(join(app.home, ".config"), {
      "mimeapps.list": "[Default Applications]\nx-scheme-handler/https=browser-di-prova.desktop\n",
    });
    vault = buildVault(join(app.home, "vault"), { "link.md": "# Fonti\n\nVedi [la pagina del progetto](https://example.invalid/progetto).\n" });
    await reopenWith(app, { vault, active: join(vault, "link.md") });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it("opens in the user's browser, which does not inherit the web view's engine setting", async () => {
    // The web view runs without the engine's optimizing compiler.
    expect(webProcessEnvironment(app.home)?.get("JSC_useDFGJIT")).toBe("0");

    // Clicked once the preview has stopped filling in, so the link stays where it was measured.
    await waitFor("the link in the whole preview", () =>
      app.session.execute<boolean>(`return !!document.querySelector('${PANE} a[href^="https:"]') && !document.querySelector('${PANE} [aria-busy]')`),
    );
    await mouseClick(app.session, `${PANE} a[href^="https:"]`);
    const opened = join(app.home, "browser.url");
    await waitFor("the browser to be started", () => existsSync(opened), 15000).catch((e) => {
      throw new Error(`${(e as Error).message}; the app printed: ${app.log}`);
    });
    expect(readFileSync(opened, "utf8")).toBe("https://example.invalid/progetto");
    const browserEnv = readFileSync(join(app.home, "browser.env"), "utf8");
    expect(browserEnv).toContain(`HOME=${app.home}`);
    expect(browserEnv).not.toMatch(/^JSC_useDFGJIT=/m);
    // The app stayed where it was.
    expect(await app.session.execute<string>("return location.pathname")).toBe("/index.html");
  });
});

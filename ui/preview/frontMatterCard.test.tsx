import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { FrontMatterCard } from "./FrontMatterCard";

describe("FrontMatterCard", () => {
  it("shows the title, text rows and tag chips with the card's classes", () => {
    const html = renderToStaticMarkup(
      <FrontMatterCard data={new Map([["title", "Nota"], ["autore", "Ada"], ["tags", "a; b"]])} />,
    );
    expect(html).toBe(
      '<div class="mb-6 rounded-lg border border-zinc-800 bg-zinc-900/50 p-4">' +
        '<h2 class="text-xs uppercase tracking-wide text-emerald-400 font-semibold mb-2">Nota</h2>' +
        '<dl class="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1.5 text-xs">' +
        '<div class="contents"><dt class="text-zinc-400 font-mono">autore</dt>' +
        '<dd class="text-zinc-200 min-w-0"><span class="break-words">Ada</span></dd></div>' +
        '<div class="contents"><dt class="text-zinc-400 font-mono">tags</dt>' +
        '<dd class="text-zinc-200 min-w-0"><span class="flex flex-wrap gap-1">' +
        '<span class="inline-flex items-center px-1.5 py-0.5 rounded bg-emerald-500/10 text-emerald-300 border border-emerald-500/20 font-mono text-[10px]">a</span>' +
        '<span class="inline-flex items-center px-1.5 py-0.5 rounded bg-emerald-500/10 text-emerald-300 border border-emerald-500/20 font-mono text-[10px]">b</span>' +
        "</span></dd></div></dl></div>",
    );
  });

  it("inserts markup-looking texts as text", () => {
    const html = renderToStaticMarkup(<FrontMatterCard data={new Map([["<i>k</i>", "<img src=x onerror=alert(1)>"]])} />);
    expect(html).toContain("&lt;i&gt;k&lt;/i&gt;");
    expect(html).toContain("&lt;img src=x onerror=alert(1)&gt;");
    expect(html).not.toContain("<h2");
  });
});

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentMap } from "./DocumentMap";
import { HeadingBand } from "./documentMap";
import { HeadingElements } from "./headingElements";
import { extractOutline } from "./outline";

class FakeObserver {
  static instances: FakeObserver[] = [];
  observed: Element[] = [];
  disconnected = false;
  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit,
  ) {
    FakeObserver.instances.push(this);
  }
  observe(element: Element) {
    this.observed.push(element);
  }
  disconnect() {
    this.disconnected = true;
  }
  unobserve() {}
  takeRecords() {
    return [];
  }
  /** Reports which of the observed elements overlap the band. */
  fire(inBand: Record<string, boolean>) {
    const entries = Object.entries(inBand).map(([id, isIntersecting]) => ({
      target: this.observed.find((element) => element.id === id)!,
      isIntersecting,
    }));
    act(() => this.callback(entries as unknown as IntersectionObserverEntry[], this as unknown as IntersectionObserver));
  }
}

const live = () => FakeObserver.instances.filter((observer) => !observer.disconnected);

/** A preview pane with a heading per id, registered as the preview's headings register themselves. */
function pane(ids: string[]) {
  const element = document.createElement("div");
  element.innerHTML = ids.map((id) => `<h2 id="${id}">${id}</h2><p>text</p>`).join("");
  document.body.append(element);
  const headings = new HeadingElements();
  for (const heading of element.querySelectorAll("h2")) headings.add(heading.id, heading);
  return { element, headings };
}

/** The map of `markdown` beside `preview`. */
function MapOf({ markdown, preview }: { markdown: string; preview: ReturnType<typeof pane> | null }) {
  return <DocumentMap outline={extractOutline(markdown)} scrollContainer={preview?.element ?? null} headings={preview?.headings ?? null} />;
}

/** Lets the headings' batched registration notices through. */
const settle = () => act(() => Promise.resolve());

const ACTIVE = "bg-emerald-500/10 text-emerald-300 border-r-2 border-emerald-500";
const activeTexts = () =>
  screen
    .getAllByRole("link")
    .filter((link) => link.className.includes(ACTIVE))
    .map((link) => link.textContent);

beforeEach(() => {
  FakeObserver.instances = [];
  vi.stubGlobal("IntersectionObserver", FakeObserver);
});

afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
  vi.unstubAllGlobals();
});

describe("HeadingBand", () => {
  it("makes the topmost heading in the band active and keeps the last one when the band empties", () => {
    const band = new HeadingBand(new Map([["a", 0], ["b", 1], ["c", 2]]));
    expect(band.report([{ id: "c", inBand: true }, { id: "b", inBand: true }])).toBe("b");
    expect(band.report([{ id: "b", inBand: false }])).toBe("c");
    expect(band.report([{ id: "c", inBand: false }])).toBeNull();
    expect(band.report([{ id: "a", inBand: true }])).toBe("a");
  });
});

describe("DocumentMap", () => {
  it("says so when the document has no headings", () => {
    render(<MapOf markdown={"just text\n```\n# in a fence\n```"} preview={null} />);
    expect(screen.getByText("Nessun heading nel documento.").className).toBe("px-3 py-4 text-xs text-zinc-400 italic");
    expect(screen.queryByRole("list")).toBeNull();
  });

  it("lists the headings with their ids, tooltips and indentation", () => {
    const { container } = render(
      <MapOf markdown={"---\ntitle: x\n---\n# Top\n## Intro\n###### Deep one\n## Intro"} preview={null} />,
    );
    const aside = container.querySelector("aside")!;
    expect(aside.getAttribute("data-export-hide")).toBe("true");
    expect(aside.textContent).toContain("Mappa documento");
    const links = screen.getAllByRole("link");
    expect(links.map((link) => [link.getAttribute("href"), link.title, link.style.paddingLeft])).toEqual([
      ["#top", "Top", "12px"],
      ["#intro", "Intro", "24px"],
      ["#deep-one", "Deep one", "72px"],
      ["#intro-1", "Intro", "24px"],
    ]);
    expect(links[0].className).toBe(
      "block py-1 pr-3 text-xs truncate transition-colors text-zinc-400 hover:bg-zinc-800/60 hover:text-zinc-200",
    );
  });

  it("follows the headings that enter the band while the preview scrolls", () => {
    const preview = pane(["one", "two", "three"]);
    render(<MapOf markdown={"# One\n## Two\n### Three\n## Missing"} preview={preview} />);
    const [observer] = live();
    expect(observer.options).toEqual({ root: preview.element, rootMargin: "-10% 0px -70% 0px", threshold: 0 });
    expect(observer.observed.map((element) => element.id)).toEqual(["one", "two", "three"]);
    expect(activeTexts()).toEqual(["One"]);

    observer.fire({ one: false, two: true, three: false });
    expect(activeTexts()).toEqual(["Two"]);
    observer.fire({ two: false, three: true });
    expect(activeTexts()).toEqual(["Three"]);
    // A long section with no heading in the band keeps the last entry.
    observer.fire({ three: false });
    expect(activeTexts()).toEqual(["Three"]);
  });

  it("restarts on a new outline and stops when removed", () => {
    const preview = pane(["one", "two"]);
    const { rerender, unmount } = render(<MapOf markdown={"# One\nsome text"} preview={preview} />);
    const first = live()[0];
    rerender(<MapOf markdown={"# One\n# Two"} preview={preview} />);
    expect(first.disconnected).toBe(true);
    expect(live()[0].observed.map((element) => element.id)).toEqual(["one", "two"]);
    unmount();
    expect(live()).toEqual([]);
  });

  it("scrolls to a heading when its entry is clicked and does nothing without one", () => {
    const preview = pane(["one", "two"]);
    const scrolled: [string, unknown][] = [];
    Element.prototype.scrollIntoView = function (this: Element, options?: unknown) {
      scrolled.push([this.id, options]);
    };
    render(<MapOf markdown={"# One\n# Two\n## **Bold**"} preview={preview} />);
    const [, two, bold] = screen.getAllByRole("link");

    const notPrevented = fireEvent.click(two);
    expect(notPrevented).toBe(false);
    expect(scrolled).toEqual([["two", { behavior: "smooth", block: "start" }]]);
    expect(activeTexts()).toEqual(["Two"]);

    expect(fireEvent.click(bold)).toBe(false);
    expect(scrolled).toHaveLength(1);
    expect(activeTexts()).toEqual(["Two"]);
  });

  it("keeps a clicked entry active while the scroll to it passes other headings", () => {
    vi.useFakeTimers();
    try {
      const preview = pane(["one", "two", "three", "four"]);
      Element.prototype.scrollIntoView = () => {};
      render(<MapOf markdown={"# One\n# Two\n# Three\n# Four"} preview={preview} />);
      const [observer] = live();
      fireEvent.click(screen.getAllByRole("link")[3]);
      // The smooth scroll goes on, passing the headings in between.
      for (const passing of ["two", "three"]) {
        fireEvent.scroll(preview.element);
        observer.fire({ [passing]: true });
        act(() => void vi.advanceTimersByTime(50));
        expect(activeTexts()).toEqual(["Four"]);
        observer.fire({ [passing]: false });
      }
      // It stops short of the last heading, with the one before it in the band.
      observer.fire({ three: true });
      act(() => void vi.advanceTimersByTime(200));
      expect(activeTexts()).toEqual(["Four"]);
      // The reader scrolls on: the band decides again.
      fireEvent.scroll(preview.element);
      observer.fire({ three: false, four: true });
      expect(activeTexts()).toEqual(["Four"]);
      observer.fire({ four: false, two: true });
      expect(activeTexts()).toEqual(["Two"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("finds headings only inside the preview it follows", () => {
    const preview = pane(["intro"]);
    const elsewhere = document.createElement("h1");
    elsewhere.id = "root";
    document.body.append(elsewhere);
    preview.headings.add("root", elsewhere);
    render(<MapOf markdown={"# Root\n# Intro"} preview={preview} />);
    expect(live()[0].observed.map((element) => element.id)).toEqual(["intro"]);
  });

  it("draws only the entries in view of a long outline, the rest once scrolled to, and they still lead to their headings", () => {
    const ids = Array.from({ length: 1000 }, (_, i) => `capitolo-${i}`);
    const preview = pane(ids);
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id);
    };
    const { container } = render(<MapOf markdown={ids.map((_, i) => `## Capitolo ${i}`).join("\n\n")} preview={preview} />);
    const hrefs = () => screen.getAllByRole("link").map((link) => link.getAttribute("href"));
    // jsdom lays nothing out: the list counts as 800 pixels high, entries 24 each.
    expect(hrefs()[0]).toBe("#capitolo-0");
    expect(hrefs().length).toBeLessThan(60);
    const list = container.querySelector<HTMLElement>("aside .overflow-y-auto")!;
    expect(list.querySelector("ul")!.style.paddingBottom).toBe(`${(1000 - hrefs().length) * 24}px`);

    list.scrollTop = 4 + 700 * 24;
    fireEvent.scroll(list);
    expect(hrefs()).toContain("#capitolo-700");
    expect(hrefs()).not.toContain("#capitolo-0");
    // Every heading is still followed in the preview, drawn in the map or not.
    expect(live()[0].observed).toHaveLength(1000);
    fireEvent.click(screen.getByRole("link", { name: "Capitolo 712" }));
    expect(scrolled).toEqual(["capitolo-712"]);
    expect(activeTexts()).toEqual(["Capitolo 712"]);
  });

  it("goes to a heading clicked before the preview has it once the preview shows it, unless another entry was clicked meanwhile", async () => {
    const preview = pane(["uno"]);
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.id);
    };
    const revealed: string[] = [];
    const markdown = "# Uno\n\n# Due\n\n# Tre";
    render(
      <DocumentMap
        outline={extractOutline(markdown)}
        scrollContainer={preview.element}
        headings={preview.headings}
        reveal={(id) => revealed.push(id)}
      />,
    );
    const arrive = async (id: string) => {
      const heading = document.createElement("h1");
      heading.id = id;
      preview.element.append(heading);
      preview.headings.add(id, heading);
      await settle();
    };
    fireEvent.click(screen.getByRole("link", { name: "Due" }));
    expect(revealed).toEqual(["due"]);
    expect(scrolled).toEqual([]);
    expect(activeTexts()).toEqual(["Due"]);
    await arrive("due");
    expect(scrolled).toEqual(["due"]);
    expect(activeTexts()).toEqual(["Due"]);

    // Clicked, then another entry clicked before it came: only the second counts.
    fireEvent.click(screen.getByRole("link", { name: "Tre" }));
    fireEvent.click(screen.getByRole("link", { name: "Uno" }));
    await arrive("tre");
    expect(scrolled).toEqual(["due", "uno"]);
  });

  it("picks up headings the preview renders after the map", async () => {
    const preview = pane([]);
    render(<MapOf markdown={"# Late"} preview={preview} />);
    expect(live()).toEqual([]);
    const heading = document.createElement("h1");
    heading.id = "late";
    preview.element.append(heading);
    preview.headings.add("late", heading);
    await settle();
    expect(live()[0]?.observed).toEqual([heading]);
  });
});

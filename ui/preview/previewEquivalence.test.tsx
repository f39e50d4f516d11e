import { ChangeSet } from "@codemirror/state";
import type { ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { afterEach, describe, expect, it } from "vitest";
import { DocumentStore } from "../editor/documentStore";
import { commonPrefix, commonSuffix } from "./blockModel";
import { LivePreview } from "./LivePreview";
import { PreviewContent } from "./MarkdownPreview";
import { parseWikiLink } from "../common/wikiLinks";
import { WikiLinkContext, type WikiLinkResolver } from "./previewContext";
import { PreviewEngine } from "./previewEngine";
import type { FromWorker, PreviewUpdate } from "./previewProtocol";
import { PreviewSession } from "./previewSession";
import { PreviewWorkerCore } from "./previewWorkerCore";
import { previewCorpus } from "./testSupport/previewCorpus";
import { syntaxExamples } from "./testSupport/syntaxExamples";
import { WholeDocumentPreview } from "./testSupport/wholeDocumentPreview";

// Some wiki links reach a note, others do not: both looks are compared.
const vaultNotes: WikiLinkResolver = {
  href: (inner) => (["nota", "città"].includes(parseWikiLink(inner).target.toLowerCase()) ? `${encodeURIComponent(parseWikiLink(inner).target)}.md` : null),
};
const inVault = (element: ReactElement) => renderToStaticMarkup(<WikiLinkContext.Provider value={vaultNotes}>{element}</WikiLinkContext.Provider>);

const whole = (source: string) => inVault(<WholeDocumentPreview source={source} />);

// This file's tests run synchronously for over a minute in all on a loaded
// machine; a task boundary after each lets the runner's messages to its main
// process through before they time out.
afterEach(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

/** Shows a note and its later versions; returns the markup of each. */
type PreviewPath = () => (source: string) => string;

// The editor has no CR line breaks: the worker is given the text as the editor holds it.
const asIs = (text: string) => text;
const asInTheEditor = (text: string) => text.replace(/\r\n?/g, "\n");

/** The engine on the page's thread, as runner answers and the exported page use it. */
const onThePage: PreviewPath = () => {
  const engine = new PreviewEngine();
  return (source) => inVault(<PreviewContent document={engine.update(source)} readBody={() => ""} />);
};

/**
 * The open note's path: the document store's edits go to the worker's code
 * (run here, one message after another) and its answers come back to the
 * page's session, which turns the blocks sent into elements.
 */
const throughTheWorker: PreviewPath = () => {
  let store: DocumentStore | null = null;
  let session: PreviewSession | null = null;
  return (raw) => {
    const source = asInTheEditor(raw);
    if (!store) {
      store = new DocumentStore(source);
      let deliver: (message: FromWorker) => void = () => {};
      const core = new PreviewWorkerCore((message) => deliver(message), (run) => run());
      session = new PreviewSession(
        store,
        { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
        (run) => run(),
      );
      session.showEverything(true);
    } else {
      // The edit a user makes to turn the last text into this one.
      const before = store.text();
      const head = commonPrefix(before, source);
      const tail = commonSuffix(before, source, head);
      const changes = ChangeSet.of({ from: head, to: before.length - tail, insert: source.slice(head, source.length - tail) }, before.length);
      store.update(changes, changes.apply(store.doc));
    }
    return inVault(<LivePreview session={session!} scrollContainer={null} />);
  };
};

const paths: [string, PreviewPath, (text: string) => string][] = [
  ["on the page", onThePage, asIs],
  ["through the worker", throughTheWorker, asInTheEditor],
];

const corpus = Object.entries(previewCorpus);

// CommonMark's and GFM's examples, each as a note, and each section's
// examples in one note, where one example's open fence or raw HTML runs
// into the next.
const sections = new Map<string, string[]>();
for (const { section, markdown } of syntaxExamples) sections.set(section, [...(sections.get(section) ?? []), markdown]);
const syntaxNotes: [string, string][] = [
  ...syntaxExamples.map(({ name, section, markdown }): [string, string] => [`${name} (${section})`, markdown]),
  ...[...sections].map(([section, notes]): [string, string] => [`every example of ${section} in one note`, notes.join("\n\n")]),
];

// Small deterministic generator so a failing edit sequence can be replayed.
function random(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const SNIPPETS = [
  "\n\n", "\n", "```", "\n```\n", "~~~", "$$", "\n$$\n", "<div>", "</div>", "<details>\n", "\n</details>\n",
  "[^a]", "[^b]", "\n[^a]: note a\n", "[docs]", "\n\n[docs]: /d\n\n", "# Intro\n", "\n## Intro\n", "- ", "\n- x\n",
  "1. ", "> ", "    ", "*", "|", "\n|---|\n", "<b>", "</b>", "<!--", "-->", "word ", "\n---\n", "===", "\\",
  "[[", "]]", "[[Nota]]", "[[Nessuna|testo]]", "[[Nota#Titolo]]",
];

// What ties blocks together: definitions and their uses, footnotes, raw
// HTML, lists that go on, headings counted by their text.
const DEPENDENCIES = [
  "[^a]", "[^b]", "[docs]", "\n[docs]: /d\n", "\n\n[^b]: note b\n", "<div>", "</div>", "<!--", "<pre>", "\n- x\n", "- ",
  "## Intro", "\n# Intro\n", "Intro", "===", "```", "\n\n", "\n", "[[Nota]]", "[[",
];

describe.each(paths)("block-wise preview %s gives the markup of a whole-document render", (_path, start, shown) => {
  const expected = (text: string) => whole(shown(text));

  it.each(corpus)("%s", (_name, source) => {
    expect(start()(source)).toBe(expected(source));
  });

  it.each(corpus)("%s, after edits that reuse cached blocks", (_name, source) => {
    const show = start();
    const middle = Math.floor(source.length / 2);
    const firstBreak = Math.max(0, source.indexOf("\n"));
    const edits = [
      source,
      source.slice(0, middle) + "xyz " + source.slice(middle),
      source.slice(0, firstBreak) + "\n\nNew [^a] para [docs] *x*\n\n## Intro\n\n" + source.slice(firstBreak),
      source.slice(0, Math.floor(middle / 2)) + source.slice(middle),
      source + "\n\nAppended [^b] paragraph.\n\n[^b]: appended note\n",
      source,
    ];
    for (const text of edits) expect(show(text), JSON.stringify(text)).toBe(expected(text));
  });

  it.each(syntaxNotes)("syntax example %s", (_name, source) => {
    expect(start()(source)).toBe(expected(source));
  });

  it("follows edits in and around the front matter", () => {
    const show = start();
    const body = "# Titolo\n\nUn paragrafo con [^a].\n\n[^a]: nota\n";
    const edits = [
      "---\ntitle: A\n---\n" + body,
      // Longer and equally long front matter: the body moves, or stays where it was.
      "---\ntitle: AB\n---\n" + body,
      "---\ntitle: AC\n---\n" + body,
      // No longer front matter, then front matter again.
      "---\ntitle: AC\n--\n" + body,
      "---\ntitle: AC\n---\n" + body,
      "---\ntitle: AC\n---\n" + body.replace("Un", "Il"),
      body,
    ];
    for (const text of edits) expect(show(text), JSON.stringify(text)).toBe(expected(text));
  });

  it.each(corpus.map(([name, source], index) => [name, source, index + 1] as const))(
    "%s, under random typing (seed %#)",
    (_name, source, seed) => {
      const next = random(seed * 7919);
      const show = start();
      let text = source;
      show(text);
      for (let step = 0; step < 12; step++) {
        const at = Math.floor(next() * (text.length + 1));
        if (next() < 0.3 && text.length > 0) {
          const length = 1 + Math.floor(next() * 12);
          text = text.slice(0, at) + text.slice(at + length);
        } else {
          text = text.slice(0, at) + SNIPPETS[Math.floor(next() * SNIPPETS.length)] + text.slice(at);
        }
        expect(show(text), JSON.stringify(text)).toBe(expected(text));
      }
    },
  );

  // Typing mostly changes one block in a long note; the preview then splices
  // in that block's new output and keeps the rest, unless the edit touches
  // what other blocks depend on. Many small edits anywhere in a note full of
  // such dependencies tell whether the splice ever keeps what it must not.
  it("follows many small edits anywhere in a note whose blocks depend on each other", () => {
    const parts = [
      "Intro paragraph with *marks*.\n",
      "## Intro\n",
      "A reference to [docs] and a call[^a].\n",
      "- item one\n- item two\n",
      "- a list going on\n",
      "Plain text, nothing else.\n",
      "## Intro\n",
      "<div>\n",
      "raw html inside\n",
      "</div>\n",
      "```\ncode\n```\n",
      "Another [docs] reference, and [^b] too.\n",
      "# Intro\n",
      "Setext heading\n===\n",
      "> a quote\n",
      "[docs]: /d\n",
      "[^a]: note a\n",
      "Last words.\n",
    ];
    const next = random(2026);
    const show = start();
    const note = parts.map((part, i) => part + (i % 3 === 2 ? "" : "\n")).join("");
    const noteShown = expected(note);
    expect(show(note)).toBe(noteShown);
    // Each edit is made to the note and taken back again: both are small edits.
    for (let step = 0; step < 100; step++) {
      const at = Math.floor(next() * (note.length + 1));
      const roll = next();
      let text: string;
      if (roll < 0.3) text = note.slice(0, at) + note.slice(at + 1 + Math.floor(next() * 4));
      else if (roll < 0.5) text = note.slice(0, at) + "abc "[Math.floor(next() * 4)] + note.slice(at);
      else text = note.slice(0, at) + DEPENDENCIES[Math.floor(next() * DEPENDENCIES.length)] + note.slice(at);
      expect(show(text), JSON.stringify(text)).toBe(expected(text));
      expect(show(note), `back from ${JSON.stringify(text)}`).toBe(noteShown);
    }
  });
});

describe("rendered in slices of time", () => {
  const long = Object.values(previewCorpus).join("\n\n");
  const newEngine = () => new PreviewEngine();

  it.each([
    ["the whole corpus as one note", long],
    ["a note with footnotes", previewCorpus.footnotes],
    ["a note with raw HTML open across blocks", previewCorpus.htmlDetails],
  ])("%s converges to the whole-document markup, through edits too", (_name, source) => {
    const engine = newEngine();
    const settle = (text: string) => {
      let rounds = 0;
      let document = engine.update(text, 5);
      while (!document.complete) {
        expect(++rounds).toBeLessThan(5000);
        document = engine.update(text, 5);
      }
      return inVault(<PreviewContent document={document} readBody={() => ""} />);
    };
    expect(settle(source)).toBe(whole(source));
    const edited = `# New first heading\n\nWith a call[^late].\n\n${source}\n\n[^late]: added at the end\n`;
    expect(settle(edited)).toBe(whole(edited));
  }, 120_000);

  it("shows what is ready first and keeps the last output of blocks still waiting", () => {
    const engine = newEngine();
    let document = engine.update(long, 0);
    while (document.units.length === 0) document = engine.update(long, 0);
    expect(document.complete).toBe(false);
    while (!document.complete) document = engine.update(long, 0);
    const full = document.units.length;
    // An edit at the top: blocks below keep showing while the top is redone.
    const edited = `Intro[^x] paragraph.\n\n${long}\n\n[^x]: note\n`;
    const partial = engine.update(edited, 0);
    expect(partial.complete).toBe(false);
    expect(partial.units.length).toBeGreaterThanOrEqual(full - 2);
  });
});

describe("a long note just opened", () => {
  // Over 200 000 characters: the worker shows the first 20 000 or so before
  // the rest. A fence runs across that cut, and the top refers to a
  // definition and a footnote that only the end of the note holds.
  const filler = Object.values(previewCorpus).filter((text) => !text.includes("<")).join("\n\n");
  const head = `# Inizio\n\nSee [docs] and a note[^fine].\n\n${filler}\n\n`;
  let body = head;
  while (body.length < 19_000) body += `${filler}\n\n`;
  body += "```\ncode across the first cut\n\n# not a heading\n\n```\n\n";
  while (body.length < 230_000) body += `${filler}\n\n`;
  const source = `${body}# Fine\n\n[docs]: /docs\n\n[^fine]: the last note\n`;

  type Edit = [at: (text: string) => number, insert: string];
  it.each<[string, Edit[]]>([
    ["with nothing typed meanwhile", []],
    ["with edits at the top and at the end meanwhile", [[(text) => text.indexOf("See"), "Ora "], [(text) => text.length, "\nUltima riga[^fine].\n"]]],
    ["with an edit past the top meanwhile", [[(text) => text.indexOf("# Fine"), "Testo aggiunto.\n\n"]]],
  ])("shows its top first, then the whole-document markup, %s", (_name, edits) => {
    const store = new DocumentStore(source);
    const waiting: (() => void)[] = [];
    let deliver: (message: FromWorker) => void = () => {};
    const core = new PreviewWorkerCore((message) => deliver(message), (run) => waiting.push(run));
    const session = new PreviewSession(
      store,
      { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
      (run) => run(),
    );
    session.showEverything(true);
    const markup = () => inVault(<LivePreview session={session} scrollContainer={null} />);

    waiting.shift()!();
    const first = markup();
    expect(session.getFrame().complete).toBe(false);
    expect(first).toContain('id="inizio"');
    expect(first).not.toContain('id="fine"');
    expect(session.getOutline().map((heading) => heading.id)).not.toContain("fine");

    // Typed before the rest arrives.
    for (const [at, insert] of edits) {
      const changes = ChangeSet.of({ from: at(store.text()), insert }, store.doc.length);
      store.update(changes, changes.apply(store.doc));
    }
    for (let rounds = 0; waiting.length > 0; rounds++) {
      expect(rounds).toBeLessThan(1000);
      waiting.shift()!();
    }
    expect(session.getFrame().complete).toBe(true);
    expect(markup()).toBe(whole(store.text()));
  }, 120_000);
});

describe("a long note read only as far as the reader comes", () => {
  // Read from the top as the page asks (every length counts as long here):
  // what is read must be the start of a whole-document render, though the
  // definitions it refers to are further down, in the part not read yet.
  const parts = [
    "# Intro\n\nSee [docs] and a call[^a].\n",
    "- item one\n- item two\n\n- a list going on\n",
    "## Intro\n\n<div>\n\nraw html inside\n\n</div>\n",
    "```\ncode\n\n# not a heading\n```\n",
    "Another [docs] reference, and [^b] too. " + "Filler words. ".repeat(30) + "\n",
    "> a quote\n\nSetext heading\n===\n",
  ];
  let note = "";
  for (let i = 0; note.length < 60_000; i++) note += parts[i % parts.length] + "\n";
  note += "# Fine\n\n[docs]: /d\n\n[^a]: note a\n\n[^b]: note b\n";

  const open = (text: string) => {
    const store = new DocumentStore(text);
    let deliver: (message: FromWorker) => void = () => {};
    const core = new PreviewWorkerCore((message) => deliver(message), (run) => run(), () => performance.now(), 0);
    const session = new PreviewSession(
      store,
      { post: (message) => core.receive(message), listen: (handler) => (deliver = handler), close: () => {} },
      (run) => run(),
    );
    const markup = () => inVault(<LivePreview session={session} scrollContainer={null} />);
    // What is read, without the stand-in for the rest and the closing tag.
    const read = () => markup().replace(/<div data-preview-unread[^>]*><\/div>/, "").replace(/<\/div>$/, "");
    const edit = (at: number, remove: number, insert: string) => {
      const changes = ChangeSet.of({ from: at, to: at + remove, insert }, store.doc.length);
      store.update(changes, changes.apply(store.doc));
    };
    return { store, session, markup, read, edit };
  };

  it("renders what it has read as the start of a whole-document render, through edits in and past it", () => {
    const { store, session, markup, read, edit } = open(note);
    const readsAsWhole = (why: string) => {
      const expected = whole(store.text());
      expect(expected.startsWith(read()), why).toBe(true);
    };
    expect(session.getFrame().unreadLines).toBeGreaterThan(0);
    expect(read()).toContain('href="/d"');
    readsAsWhole("opened");
    expect(read().length).toBeLessThan(whole(note).length / 2);

    const next = random(77);
    for (let step = 0; step < 40; step++) {
      // Mostly in the part read, now and then near the end, not read yet.
      const at = next() < 0.8 ? Math.floor(next() * 15_000) : store.text().length - 1 - Math.floor(next() * 20_000);
      if (next() < 0.3) edit(at, 1 + Math.floor(next() * 4), "");
      else edit(at, 0, DEPENDENCIES[Math.floor(next() * DEPENDENCIES.length)]);
      readsAsWhole(`step ${step}`);
      if (step === 20) {
        session.wantUnread(0.3);
        readsAsWhole("read further");
      }
    }
    session.wantUnread(1);
    expect(session.getFrame().unreadLines).toBe(0);
    expect(markup()).toBe(whole(store.text()));
  }, 120_000);

  // The part read ends at a block boundary; what starts just before it may
  // take in what follows (raw HTML left open, a list that goes on).
  it.each([
    ["raw HTML open across blank lines", "<div>\n\nraw html inside\n\n</div>\n\n"],
    ["a comment across blank lines", "<!--\n\nhidden\n\n-->\n\n"],
    ["a list going on after a blank line", "- one\n\n- two\n\n- three\n\n"],
    ["a fence with blank lines", "```\ncode\n\n\n# not a heading\n```\n\n"],
    ["a block quote going on", "> quoted\n\n> more\n\n"],
  ])("renders %s where the part read ends as a whole-document render does", (_name, construct) => {
    // The first read stops at the first block that starts 20 000 characters
    // in: the construct starts just before, its second block just after.
    let text = "";
    while (text.length < 19_900) text += "Filler paragraph.\n\n";
    text += "a".repeat(19_995 - text.length - 2) + "\n\n";
    text += construct + "After it.\n\n" + "Filler paragraph.\n\n".repeat(3000);
    const { session, read } = open(text);
    expect(session.getFrame().unreadLines).toBeGreaterThan(0);
    expect(whole(text).startsWith(read())).toBe(true);
  });

  it("reads all of it for printing", () => {
    const { store, session, markup } = open(note);
    session.showEverything(true);
    expect(session.getFrame().complete).toBe(true);
    expect(markup()).toBe(whole(store.text()));
  }, 60_000);
});

describe("reuse while typing", () => {
  it("keeps the output of every block but the edited one, and their React keys", () => {
    const engine = new PreviewEngine();
    const source = Object.values(previewCorpus).join("\n\n");
    const before = engine.update(source);
    const at = source.indexOf("Paragraph.");
    const after = engine.update(source.slice(0, at) + "Edited " + source.slice(at));
    expect(after.units.map((unit) => unit.key)).toEqual(before.units.map((unit) => unit.key));
    const changed = after.units.filter((unit, i) => unit.block !== before.units[i].block);
    expect(changed).toHaveLength(1);
    expect(inVault(<PreviewContent document={{ ...after, units: changed }} readBody={() => ""} />)).toContain(
      "Edited Paragraph.",
    );
  });

  it("sends the page only the edited block when a paragraph is typed in", () => {
    const messages: PreviewUpdate[] = [];
    const core = new PreviewWorkerCore((message) => message.type === "update" && messages.push(message), (run) => run());
    const source = Object.values(previewCorpus).join("\n\n");
    core.receive({ type: "reset", version: 1, text: source });
    const at = source.indexOf("Paragraph.");
    messages.length = 0;
    core.receive({ type: "edit", version: 2, edits: [[at, at, "Edited "]] });
    expect(messages).toHaveLength(1);
    const [update] = messages;
    expect(update.splice.remove).toBe(1);
    expect(update.splice.insert).toHaveLength(1);
    expect(update.blocks).toHaveLength(1);
    expect(update.outline).toBeUndefined();
  });
});

import { afterEach, describe, expect, it, vi } from "vitest";
import type { DirEntry } from "../bridge/fs";
import type { VaultNode } from "../bridge/vault";
import {
  decodeNote,
  isNoteFile,
  joinPath,
  newNoteText,
  textSha256,
  treeCollator,
  treeFromListing,
  uniqueNoteName,
  walkVault,
  writeNote,
  type VaultEntry,
} from "./vault";

// What the host answers to the write command; undefined: no host answer.
const hostCalls: { command: string; args: Record<string, unknown> }[] = [];
let writeAnswer: unknown = null;
vi.mock("../bridge/runtime", async (original) => ({
  ...(await original<typeof import("../bridge/runtime")>()),
  invoke: async (command: string, args: Record<string, unknown>) => {
    hostCalls.push({ command, args });
    return writeAnswer;
  },
}));

// A folder tree on "disk": a folder is an object, a file is a string, a
// symlink is { link: true }, a pipe or device is { special: true }, an
// unreadable folder is "locked".
type Node = string | "locked" | { link: true } | { special: true } | { [name: string]: Node };

const isFolder = (node: Node | undefined): node is { [name: string]: Node } =>
  typeof node === "object" && !("link" in node) && !("special" in node);

function fakeReadDir(tree: Record<string, Node>, sep = "/") {
  const calls: string[] = [];
  const find = (path: string): Node | undefined => {
    const parts = path.split(sep).filter(Boolean);
    let node: Node | undefined = tree;
    for (const p of parts) node = isFolder(node) ? node[p] : undefined;
    return node;
  };
  const readDir = async (path: string): Promise<DirEntry[]> => {
    calls.push(path);
    const node = find(path);
    if (node === "locked") throw `Permesso negato: ${path}`;
    if (!isFolder(node)) throw `Non è una cartella: ${path}`;
    return Object.entries(node).map(([name, child]) => {
      const isLink = typeof child === "object" && "link" in child;
      const isDirectory = child === "locked" || isFolder(child);
      return { name, isDirectory, isFile: typeof child === "string" && child !== "locked", isSymlink: isLink };
    });
  };
  return { readDir, calls };
}

// What vault_list answers for the same disk: every folder walked (links
// are not), pipes and devices left out, nothing sorted or pruned.
async function hostListing(path: string, readDir: (p: string) => Promise<DirEntry[]>): Promise<VaultNode[]> {
  const out: VaultNode[] = [];
  for (const e of (await readDir(path)).reverse()) {
    if (e.isDirectory) out.push({ name: e.name, isDirectory: true, isSymlink: false, children: await hostListing(`${path}/${e.name}`, readDir) });
    else if (e.isFile || e.isSymlink) out.push({ name: e.name, isDirectory: false, isSymlink: e.isSymlink });
  }
  return out;
}

const shape = (entries: VaultEntry[]): unknown[] =>
  entries.map((e) => (e.children ? { [e.name]: shape(e.children) } : e.name));

describe("walkVault", () => {
  afterEach(() => vi.restoreAllMocks());

  it.each<{ behaviour: string; tree: Node; expected: unknown[] }>([
    {
      behaviour: "empty folders, folders without notes and hidden folders vanish",
      tree: { "a.md": "", x: {}, y: { "image.png": "" }, ".git": { "HEAD.md": "" } },
      expected: ["a.md"],
    },
    {
      behaviour: "folders come first, then notes in locale order ignoring case",
      tree: { "B.md": "", "a.md": "", "c.MD": "", z: { "n.txt": "" } },
      expected: [{ z: ["n.txt"] }, "a.md", "B.md", "c.MD"],
    },
    {
      behaviour: "digits compare one by one",
      tree: { "nuova-nota-2.md": "", "nuova-nota-10.md": "", "nuova-nota.md": "" },
      expected: ["nuova-nota-10.md", "nuova-nota-2.md", "nuova-nota.md"],
    },
    {
      behaviour: "dist and node_modules are skipped at any depth, Dist is not",
      tree: {
        dist: { "x.md": "" },
        Dist: { "y.md": "" },
        src: { node_modules: { "z.md": "" }, dist: { "w.md": "" }, "k.markdown": "" },
      },
      expected: [{ Dist: ["y.md"] }, { src: ["k.markdown"] }],
    },
    {
      behaviour: "a symlinked folder is not entered, a symlinked note is listed",
      tree: { loop: { link: true }, "alias.md": { link: true }, "real.md": "" },
      expected: ["alias.md", "real.md"],
    },
    {
      behaviour: "a pipe or device with a note's name is not listed",
      tree: { "pipe.md": { special: true }, "real.md": "" },
      expected: ["real.md"],
    },
    {
      behaviour: "names with spaces, accents and emoji are kept as they are",
      tree: { "Città e note 🌱.md": "", "état.txt": "" },
      expected: ["Città e note 🌱.md", "état.txt"],
    },
  ])("$behaviour", async ({ tree, expected }) => {
    const { readDir } = fakeReadDir({ vault: tree });
    expect(shape(await walkVault("/vault", readDir))).toEqual(expected);
    // The host's one-call listing gives the same tree, paths included.
    const fromHost = treeFromListing("/vault", await hostListing("/vault", readDir));
    expect(fromHost).toEqual(await walkVault("/vault", readDir));
  });

  it("lists one folder at a time, depth first, and builds paths in the vault's style", async () => {
    const { readDir, calls } = fakeReadDir({ "C:": { v: { a: { b: { "n.md": "" } }, c: { "m.md": "" } } } }, "\\");
    const tree = await walkVault("C:\\v\\", readDir);
    expect(calls).toEqual(["C:\\v\\", "C:\\v\\a", "C:\\v\\a\\b", "C:\\v\\c"]);
    expect(tree[0].children![0].children![0].path).toBe("C:\\v\\a\\b\\n.md");
  });

  it("fails as a whole, with the host's error, when any folder cannot be read", async () => {
    const { readDir } = fakeReadDir({ vault: { secret: "locked", "a.md": "" }, gone: "locked" });
    await expect(walkVault("/vault", readDir)).rejects.toBe("Permesso negato: /vault/secret");
    await expect(walkVault("/gone", readDir)).rejects.toBe("Permesso negato: /gone");
  });
});

describe("treeCollator", () => {
  const names = ["nuova-nota.md", "B.md", "nuova-nota-10.md", "a.md", "nuova-nota-2.md", "Zeta", "ètude.md"];

  it.each([
    { locale: "it-IT", expected: ["a.md", "B.md", "ètude.md", "nuova-nota-10.md", "nuova-nota-2.md", "nuova-nota.md", "Zeta"] },
    // LANG=C: code-point order would put B.md and Zeta before a.md and ètude.md last.
    { locale: "en-US-u-va-posix", expected: ["a.md", "B.md", "ètude.md", "nuova-nota-10.md", "nuova-nota-2.md", "nuova-nota.md", "Zeta"] },
  ])("sorts upper and lower case together in $locale", ({ locale, expected }) => {
    const c = treeCollator(new Intl.Collator(locale));
    expect([...names].sort(c.compare)).toEqual(expected);
  });
});

describe("joinPath", () => {
  it.each([
    ["/home/u/vault", "a.md", "/home/u/vault/a.md"],
    ["/home/u/vault/", "a.md", "/home/u/vault/a.md"],
    ["C:\\Users\\u\\vault", "a.md", "C:\\Users\\u\\vault\\a.md"],
    ["C:\\Users\\u\\vault\\", "a.md", "C:\\Users\\u\\vault\\a.md"],
    ["C:/Users/u/vault", "a.md", "C:/Users/u/vault/a.md"],
    ["C:\\mixed/style", "a.md", "C:\\mixed/style/a.md"],
  ])("%s + %s", (folder, name, expected) => {
    expect(joinPath(folder, name)).toBe(expected);
  });
});

describe("isNoteFile", () => {
  it.each([
    ["a.md", true],
    ["a.MD", true],
    ["a.Markdown", true],
    ["a.txt", true],
    ["a.md.bak", false],
    ["md", false],
    ["a.mdx", false],
    ["image.png", false],
  ])("%s → %s", (name, expected) => {
    expect(isNoteFile(name)).toBe(expected);
  });
});

describe("new notes", () => {
  it.each([
    { present: [], expected: "nuova-nota.md" },
    { present: ["nuova-nota.md", "nuova-nota-1.md"], expected: "nuova-nota-2.md" },
    { present: ["nuova-nota-1.md"], expected: "nuova-nota.md" },
  ])("with $present present the next name is $expected", async ({ present, expected }) => {
    const taken = new Set<string>(present);
    expect(await uniqueNoteName("nuova-nota", async (n) => taken.has(n))).toBe(expected);
  });

  it("start with the base name as a heading and one empty line", () => {
    expect(newNoteText("nuova-nota")).toBe("# nuova nota\n\n");
  });
});

describe("decodeNote", () => {
  const utf8 = (s: string) => new TextEncoder().encode(s);

  it.each([
    { behaviour: "drops a leading byte-order mark", bytes: [0xef, 0xbb, 0xbf, ...utf8("# Ciao")], text: "# Ciao", plain: true },
    { behaviour: "keeps accents and emoji", bytes: [...utf8("città 🌱")], text: "città 🌱", plain: true },
    { behaviour: "turns invalid bytes into U+FFFD and flags the file", bytes: [0x63, 0x69, 0x74, 0x74, 0xe0], text: "citt\uFFFD", plain: false },
    { behaviour: "flags NUL bytes as not plain text", bytes: [0x68, 0x00, 0x69, 0x00], text: "h\0i\0", plain: false },
  ])("$behaviour", ({ bytes, text, plain }) => {
    expect(decodeNote(new Uint8Array(bytes))).toEqual({ text, isPlainText: plain });
  });

  it("accepts bytes given as a plain array", () => {
    expect(decodeNote([0x61, 0x62]).text).toBe("ab");
  });
});

describe("writeNote", () => {
  afterEach(() => {
    hostCalls.length = 0;
    writeAnswer = null;
  });

  it.each([
    { answer: { sha256: "ab12" }, digest: "ab12" },
    { answer: null, digest: null },
    { answer: undefined, digest: null },
  ])("settles with the host's digest, or hashes the text itself without one ($answer)", async ({ answer, digest }) => {
    writeAnswer = answer;
    const text = "Ciao è 😀\n";
    await expect(writeNote("/v/a.md", text, "vecchio")).resolves.toBe(digest ?? (await textSha256(text)));
    expect(hostCalls).toEqual([
      { command: "fs_write_text_file", args: { path: "/v/a.md", data: text, options: { expectedSha256: "vecchio" } } },
    ]);
  });
});

/** What a click on a link in a rendered note does. The page never navigates away from the app. */
export type LinkTarget =
  /** An element of the same rendered text. */
  | { kind: "anchor"; id: string }
  /** Another note of the vault, opened in the editor. */
  | { kind: "note"; path: string; fragment: string | null }
  /** A web or mail address: the host opens it in the user's browser or mail program. */
  | { kind: "external" }
  /** Anything else (an emptied unsafe address, a relative file that is not a note). */
  | { kind: "none" };

const EXTERNAL = /^(https?:|mailto:)/i;
const SCHEME = /^[a-z][a-z\d+.-]*:/i;
const NOTE_FILE = /\.(md|markdown|txt)$/i;

function decode(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}

/**
 * `href` as written in the note (after the address filter), resolved against
 * the folder of the note it is in; a note link must stay inside the vault.
 */
export function linkTarget(href: string | null, noteFolder: string | null, vaultPath: string | null): LinkTarget {
  if (href === null) return { kind: "none" };
  const address = href.trim();
  if (address === "") return { kind: "none" };
  if (address.startsWith("#")) {
    const id = decode(address.slice(1));
    return id ? { kind: "anchor", id } : { kind: "none" };
  }
  if (EXTERNAL.test(address)) return { kind: "external" };
  if (SCHEME.test(address) || address.startsWith("/") || address.startsWith("\\")) return { kind: "none" };
  if (noteFolder === null || vaultPath === null) return { kind: "none" };

  const hashAt = address.indexOf("#");
  const beforeHash = hashAt < 0 ? address : address.slice(0, hashAt);
  const fragment = hashAt < 0 ? null : decode(address.slice(hashAt + 1)) || null;
  const queryAt = beforeHash.indexOf("?");
  const relative = decode(queryAt < 0 ? beforeHash : beforeHash.slice(0, queryAt));
  if (!relative || !NOTE_FILE.test(relative) || relative.includes("\0")) return { kind: "none" };

  const parts = noteFolder.split("/").filter((p) => p !== "");
  for (const part of relative.split("/")) {
    if (part === "" || part === ".") continue;
    if (part === "..") {
      if (parts.length === 0) return { kind: "none" };
      parts.pop();
    } else parts.push(part);
  }
  const path = "/" + parts.join("/");
  const root = vaultPath.replace(/\/+$/, "");
  if (!path.startsWith(root + "/")) return { kind: "none" };
  return { kind: "note", path, fragment };
}

/** The folder of a note path ("/a/b/c.md" → "/a/b"). */
export function folderOf(path: string): string {
  const at = path.lastIndexOf("/");
  return at <= 0 ? "/" : path.slice(0, at);
}

// The last complete preview of a short note, kept for the next start: when
// the app opens on that very text, the preview and the map show it right
// after the first frame instead of once the worker has started and
// rendered; the worker's own preview then takes its place, the same unless
// the renderer changed. Kept only for the build that made it.

import type { PreviewUpdate } from "./previewProtocol";

const STORAGE_KEY = "fol:lastPreview";
/** Longer notes are not kept: their trees (some twenty times the text) would weigh on every start's storage read. */
export const REPLAY_MAX_CHARS = 20_000;
// Well inside the origin's storage quota, which the settings and run data share.
const REPLAY_MAX_STORED = 500_000;

interface Stored {
  renderer: string;
  text: string;
  /** The front matter's map as its entries. */
  update: Omit<PreviewUpdate, "frontMatter"> & { frontMatter: [string, string][] | null };
}

type Storage = Pick<globalThis.Storage, "getItem" | "setItem" | "removeItem">;

/** What this build's renderer is known by: the script's own address changes with its contents. */
export const PREVIEW_RENDERER = import.meta.url;

/** The kept preview of `text`, or null when none is kept for it (or by this renderer). */
export function storedPreview(storage: Storage, renderer: string, text: string): PreviewUpdate | null {
  if (text.length > REPLAY_MAX_CHARS) return null;
  try {
    const raw = storage.getItem(STORAGE_KEY);
    if (raw === null) return null;
    const stored = JSON.parse(raw) as Partial<Stored> | null;
    if (stored?.renderer !== renderer || stored.text !== text) return null;
    const update = stored.update;
    if (update?.type !== "update" || !Array.isArray(update.splice?.insert) || !Array.isArray(update.blocks)) return null;
    const frontMatter = update.frontMatter;
    return { ...update, frontMatter: Array.isArray(frontMatter) ? new Map(frontMatter) : null };
  } catch {
    return null;
  }
}

/** Keeps `update`, the whole preview of `text`, in place of the one kept before. */
export function keepPreview(storage: Storage, renderer: string, text: string, update: PreviewUpdate): void {
  if (text.length > REPLAY_MAX_CHARS) return;
  try {
    const frontMatter = update.frontMatter === null ? null : [...update.frontMatter];
    const raw = JSON.stringify({ renderer, text, update: { ...update, frontMatter } } satisfies Stored);
    if (raw.length > REPLAY_MAX_STORED) {
      storage.removeItem(STORAGE_KEY);
      return;
    }
    storage.setItem(STORAGE_KEY, raw);
  } catch {
    // A full storage only costs the next start its head start; the stale entry must not stay.
    try {
      storage.removeItem(STORAGE_KEY);
    } catch {
      // Nothing more to do.
    }
  }
}

/** What `keepPreviewOf` needs of the session. */
export interface KeepableSession {
  /** Called after each change the preview shows. */
  subscribeShown(listener: () => void): () => void;
  snapshot(): PreviewUpdate | null;
}

/** How long the preview stays unchanged before it is kept: typing does not write it on every pause. */
export const KEEP_AFTER_MS = 1500;

/**
 * Keeps the session's whole preview of `text()` once it has been complete
 * and unchanged for a moment, or at once when `closing` reports the window
 * closing meanwhile; returns a stop.
 */
export function keepPreviewOf(
  session: KeepableSession,
  text: () => string,
  storage: Storage,
  renderer = PREVIEW_RENDERER,
  closing: (handler: () => void) => () => void = () => () => {},
): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let lastKept: string | null = null;
  const keep = () => {
    timer = null;
    const update = session.snapshot();
    if (update === null) return;
    const current = text();
    if (current === lastKept) return;
    lastKept = current;
    keepPreview(storage, renderer, current, update);
  };
  const changed = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(keep, KEEP_AFTER_MS);
  };
  const stop = session.subscribeShown(changed);
  const stopClosing = closing(() => {
    if (timer === null) return;
    clearTimeout(timer);
    keep();
  });
  changed();
  return () => {
    stop();
    stopClosing();
    if (timer !== null) clearTimeout(timer);
  };
}

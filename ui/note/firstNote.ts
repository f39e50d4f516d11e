import type { OpenedNote } from "./noteController";
import type { NoteHost } from "./noteHost";

/** How long the first render waits for the stored note before showing the app without it. */
export const FIRST_NOTE_WAIT_MS = 1000;

/**
 * Reads the note the last run left open, so that the first frame shows it
 * rather than the welcome text that it would replace a moment later. Null
 * when there is none, when it cannot be read (the note's ordinary load then
 * says why) or when the host takes longer than `waitMs`.
 */
export function readFirstNote(
  path: string | null,
  host: Pick<NoteHost, "load" | "info">,
  waitMs = FIRST_NOTE_WAIT_MS,
): Promise<OpenedNote | null> {
  if (path === null) return Promise.resolve(null);
  const read = Promise.all([host.load(path), host.info(path)]).then(
    ([loaded, info]): OpenedNote => ({ path, loaded, readOnly: info.readOnly }),
  );
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(null), waitMs);
    read.then(
      (note) => {
        clearTimeout(timer);
        resolve(note);
      },
      () => {
        clearTimeout(timer);
        resolve(null);
      },
    );
  });
}

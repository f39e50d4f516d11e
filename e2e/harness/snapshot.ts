import { sleep } from "./processes";

/**
 * Reads what the user sees with `read` until `accept` takes a reading, and
 * returns that reading. A read that throws (the page between two states)
 * counts as not yet. On timeout the error says what was awaited and shows the
 * last reading, so a failing story tells what it saw instead.
 */
export async function waitForSnapshot<T>(
  what: string,
  read: () => Promise<T>,
  accept: (snapshot: T) => boolean,
  timeoutMs = 15000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last: { value: T } | null = null;
  let lastError: unknown = null;
  for (;;) {
    try {
      const value = await read();
      last = { value };
      lastError = null;
      if (accept(value)) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      const seen = last ? shorten(JSON.stringify(last.value) ?? "undefined") : "nothing";
      const failed = lastError ? `; the last read failed: ${String(lastError)}` : "";
      throw new Error(`timed out waiting for ${what}; last seen: ${seen}${failed}`);
    }
    await sleep(50);
  }
}

/** A reading short enough for an error message: a note may be megabytes long. */
function shorten(text: string): string {
  return text.length > 2000 ? `${text.slice(0, 2000)}… (${text.length} characters)` : text;
}

/** A failure's text as the user should read it: the host's string, or an exception's message. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

/** The page's alert (a native message box in the app) with "heading:" and the error below. */
export function alertError(heading: string, e: unknown): void {
  window.alert(`${heading}\n${errorText(e)}`);
}

/** A failure's text as the user should read it: the host rejects with plain strings, other failures with errors. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** The page's alert (a native message box in the app) with "heading:" and the error below. */
export function alertError(heading: string, e: unknown): void {
  window.alert(`${heading}\n${errorText(e)}`);
}

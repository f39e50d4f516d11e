/** A failure's text as the user should read it: the host rejects with plain strings, other failures with errors. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

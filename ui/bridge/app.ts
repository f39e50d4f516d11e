import { invoke } from "./runtime";

export function getVersion(): Promise<string> {
  return invoke("app_version");
}

/** A file or folder the user asked Folioray to open (its command line, or a later launch). */
export type OpenRequest = { vault: string; note: string | null } | { error: string };

/** The event that says a new open request waits for `takeOpenRequest`. */
export const OPEN_REQUEST_EVENT = "app:open-request";

/** Takes the waiting open request, if any; the host keeps only the latest. */
export function takeOpenRequest(): Promise<OpenRequest | null> {
  return invoke("app_take_open_request");
}

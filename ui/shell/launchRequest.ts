import type { OpenRequest } from "../bridge/app";
import { writeStored } from "../common/usePersistentState";
import { persistentSettings } from "./settings";

/**
 * What the app was started with (`folioray nota.md`, a file manager)
 * becomes the stored vault and note before the page's first render, so the
 * first frame shows that note rather than the last run's, which it would
 * replace a moment later. Returns the request's error, for the user.
 */
export function adoptLaunchRequest(request: OpenRequest | null, write: (key: string, value: unknown) => void = writeStored): string | null {
  if (request === null) return null;
  if ("error" in request) return request.error;
  write(persistentSettings.vaultPath.key, request.vault);
  write(persistentSettings.activePath.key, request.note);
  return null;
}

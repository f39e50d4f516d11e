// Set-up that many stories share.
import { afterAll, beforeAll } from "vitest";
import type { App } from "./app";

export { deskSize, launchAtDesk } from "./desk";

/**
 * One app for the stories of the enclosing `describe`: `launch` runs before
 * the first story (and keeps the app where the stories read it), the app
 * quits after the last.
 */
export function appForStories(launch: () => Promise<App>): void {
  let app: App | undefined;
  beforeAll(async () => {
    app = await launch();
  });
  afterAll(async () => {
    await app?.quit();
  });
}

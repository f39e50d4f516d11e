// Set-up that many stories share.
import { afterAll, beforeAll } from "vitest";
import { App, type LaunchOptions } from "./app";

/** The window size of stories that are not about the window's size. */
export const deskSize = { width: 1400, height: 900 };

/** The app in a window of the usual size. */
export async function launchAtDesk(options: LaunchOptions = {}): Promise<App> {
  const app = await App.launch(options);
  await app.session.setWindowRect(deskSize);
  return app;
}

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

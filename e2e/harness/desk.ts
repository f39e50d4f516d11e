// The usual window, apart from fixtures.ts so that the benches, which run
// outside vitest, can share the helpers that use it.
import { App, type LaunchOptions } from "./app";

/** The window size of stories that are not about the window's size. */
export const deskSize = { width: 1400, height: 900 };

/** The app in a window of the usual size. */
export async function launchAtDesk(options: LaunchOptions = {}): Promise<App> {
  const app = await App.launch(options);
  await app.session.setWindowRect(deskSize);
  return app;
}

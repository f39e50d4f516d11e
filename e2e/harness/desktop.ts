import { execFileSync, spawnSync } from "node:child_process";
import { waitFor } from "./processes";

function x11Env(): NodeJS.ProcessEnv {
  return { ...process.env, DISPLAY: process.env.FOLIORAY_E2E_DISPLAY };
}

/** Ids of visible X windows whose title matches `title` exactly. */
export function windowsTitled(title: string): string[] {
  const r = spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { env: x11Env(), encoding: "utf8" });
  return r.stdout.split("\n").filter(Boolean);
}

/**
 * Answers a GTK file chooser that the app has opened with `title`: types the
 * path into its location field and accepts, as a user would.
 */
export async function chooseInFileDialog(title: string, path: string): Promise<void> {
  const [id] = await waitFor(`the dialog "${title}"`, () => {
    const ids = windowsTitled(title);
    return ids.length ? ids : null;
  });
  const env = x11Env();
  // No window manager runs on the test display: give the dialog the focus
  // ourselves, then type through XTEST like a keyboard would.
  execFileSync("xdotool", ["windowfocus", "--sync", id], { env });
  await new Promise((r) => setTimeout(r, 200));
  execFileSync("xdotool", ["key", "ctrl+l"], { env });
  await new Promise((r) => setTimeout(r, 200));
  // Into the folder first, then accept it as the current folder.
  execFileSync("xdotool", ["type", "--delay", "5", path.endsWith("/") ? path : path + "/"], { env });
  await new Promise((r) => setTimeout(r, 300));
  execFileSync("xdotool", ["key", "Return"], { env });
  await new Promise((r) => setTimeout(r, 500));
  // A folder chooser may accept on the first Enter already; a second one
  // would then reach the app's window (and press whatever has the focus).
  if (windowsTitled(title).includes(id)) execFileSync("xdotool", ["key", "Return"], { env });
}

/** The system clipboard's text, as another program would paste it. */
export function clipboardText(): string {
  return execFileSync("xclip", ["-selection", "clipboard", "-o"], { env: x11Env(), encoding: "utf8" });
}

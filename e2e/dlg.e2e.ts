import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { it, expect } from "vitest";
import { App } from "./harness/app";
import { chooseInFileDialog } from "./harness/desktop";
it("dlg", async () => {
  const app = await App.launch();
  const vault = join(app.home, "Il mio vault");
  mkdirSync(vault);
  const pending = app.session.evaluate("return await window.__FOLIORAY_API__.invoke('dialog_open', { options: { directory: true, multiple: false, title: 'Scegli la cartella vault' } })");
  await chooseInFileDialog("Scegli la cartella vault", vault);
  expect(await pending).toBe(vault);
  await app.quit();
});

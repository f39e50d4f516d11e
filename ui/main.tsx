import { StrictMode, useEffect, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { persistentSettings } from "./shell/settings";
import { adoptLaunchRequest } from "./shell/launchRequest";
import { takeOpenRequest } from "./bridge/app";
import { alertError } from "./bridge/errorText";
import { openStoredVault } from "./vault/vaultAccess";
import { readFirstNote } from "./note/firstNote";
import { createNoteHost } from "./note/noteHost";
import type { OpenedNote } from "./note/noteController";
import { readStored } from "./common/usePersistentState";
import { markStartup } from "./common/startupMarks";
import { fitFontStacks } from "./common/fontStacks";
import { whenIdleAfterStart } from "./common/afterFirstPaint";
import "./bridge/alert";
import "./bridge";

markStartup("script-evaluated");
fitFontStacks(document.documentElement, localStorage, whenIdleAfterStart);

/** Its effects run once the whole first tree is in the document, and after the others' effects. */
function FirstCommit() {
  useLayoutEffect(() => {
    markStartup("react-commit");
    requestAnimationFrame(() => markStartup("first-animation-frame"));
  }, []);
  useEffect(() => markStartup("effects-run"), []);
  return null;
}

function render(firstNote: OpenedNote | null) {
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App firstNote={firstNote} />
      <FirstCommit />
    </StrictMode>,
  );
}

async function start() {
  const refused = adoptLaunchRequest(await takeOpenRequest().catch(() => null));
  // The stored vault is asked for before the note: the host answers in order, so the read finds it open.
  openStoredVault();
  const stored = readStored<unknown>(persistentSettings.activePath.key, null);
  render(await readFirstNote(typeof stored === "string" ? stored : null, createNoteHost()));
  if (refused !== null) alertError("Impossibile aprire il file:", refused);
}

void start();

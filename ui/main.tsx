import { StrictMode, useEffect, useLayoutEffect } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { openStoredVault } from "./vault/vaultAccess";
import { markStartup } from "./common/startupMarks";
import "./bridge/alert";
import "./bridge";

markStartup("script-evaluated");
openStoredVault();

/** Its effects run once the whole first tree is in the document, and after the others' effects. */
function FirstCommit() {
  useLayoutEffect(() => {
    markStartup("react-commit");
    requestAnimationFrame(() => markStartup("first-animation-frame"));
  }, []);
  useEffect(() => markStartup("effects-run"), []);
  return null;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
    <FirstCommit />
  </StrictMode>,
);

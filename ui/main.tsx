import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { openStoredVault } from "./vault/vaultAccess";
import "./bridge/alert";
import "./bridge";

openStoredVault();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

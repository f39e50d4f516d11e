import { useEffect, useRef } from "react";
import { listen } from "../bridge";
import { OPEN_REQUEST_EVENT, takeOpenRequest, type OpenRequest } from "../bridge/app";
import { alertError } from "../bridge/errorText";
import { followOpenRequests } from "./openRequests";

const hostSource = {
  listen: (onArrived: () => void) => listen(OPEN_REQUEST_EVENT, onArrived),
  take: takeOpenRequest,
};

/**
 * Opens what the user opened Folioray with (`folioray nota.md`, a file
 * manager, a second launch): the file's folder becomes the vault and the
 * file the open note; a folder becomes the vault.
 */
export function useOpenRequests(
  vaultPath: string | null,
  reload: () => Promise<void>,
  switchVault: (path: string) => Promise<boolean>,
  setVaultPath: (path: string) => void,
  setActivePath: (path: string | null) => void,
): void {
  const latest = useRef({ vaultPath, reload, switchVault, setVaultPath, setActivePath });
  latest.current = { vaultPath, reload, switchVault, setVaultPath, setActivePath };

  useEffect(
    () =>
      followOpenRequests(
        hostSource,
        async (request: OpenRequest) => {
          if ("error" in request) {
            alertError("Impossibile aprire il file:", request.error);
            return;
          }
          if (!(await latest.current.switchVault(request.vault))) return;
          const current = latest.current;
          // Same vault: the file may be new to the tree.
          if (request.vault === current.vaultPath) void current.reload();
          current.setVaultPath(request.vault);
          current.setActivePath(request.note);
        },
        (e) => console.error("Errore apertura file richiesto:", e),
      ),
    [],
  );
}

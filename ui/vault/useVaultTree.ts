import { useCallback, useEffect, useRef, useState } from "react";
import { alertError } from "../bridge/errorText";
import { listVault, type VaultEntry } from "./vault";
import { openVault } from "./vaultAccess";

/**
 * The vault's tree, listed again whenever the vault changes, from the vault
 * the host has opened. A listing that a newer one has overtaken is dropped,
 * so an old vault never shows up late. `listed` stays false until the
 * vault's first listing has come (or failed): until then an empty tree
 * says nothing about the folder.
 */
export function useVaultTree(vaultPath: string | null) {
  const [entries, setEntries] = useState<VaultEntry[]>([]);
  const [listedVault, setListedVault] = useState<string | null>(null);
  const generation = useRef(0);
  const currentVault = useRef(vaultPath);
  currentVault.current = vaultPath;

  const load = useCallback(async (path: string | null) => {
    const mine = ++generation.current;
    if (path === null) {
      setEntries([]);
      return;
    }
    try {
      // Already open, unless the stored vault was refused at start: asking
      // again says why, or opens it once it is there.
      await openVault(path);
      const tree = await listVault(path);
      if (mine !== generation.current) return;
      setEntries(tree);
      setListedVault(path);
    } catch (e) {
      if (mine !== generation.current) return;
      setListedVault(path);
      console.error("Errore lettura vault:", e);
      alertError("Impossibile leggere il vault:", e);
    }
  }, []);

  useEffect(() => {
    void load(vaultPath);
  }, [vaultPath, load]);

  /** Lists the current vault again; settles when the tree is in place. */
  const reload = useCallback(() => load(currentVault.current), [load]);

  return { entries, reload, listed: vaultPath === null || listedVault === vaultPath };
}

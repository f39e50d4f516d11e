import { vault } from "../bridge";
import { readStored } from "../common/usePersistentState";

/** Where the page keeps the vault's folder between runs. */
export const VAULT_PATH_KEY = "fol:vault";

/**
 * The host lets the page into one vault, and only once the page has opened
 * it. The folder dialog and a launch with a file only offer a folder; the
 * vault stored in the last run is asked for once, at start.
 */
export async function openVault(path: string): Promise<void> {
  await vault.open(path);
}

/**
 * Asks for the vault stored in the last run (or says there is none) before
 * any other host call, so the stored note read at start finds it open. The
 * host answers in the order it is asked, so nothing waits for the answer; a
 * refusal is reported by the tree's first listing, which asks again.
 */
export function openStoredVault(): void {
  const stored = readStored<unknown>(VAULT_PATH_KEY, null);
  vault.open(typeof stored === "string" ? stored : null).catch(() => {});
}

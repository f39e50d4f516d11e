import { invoke } from "./runtime";

/** The proxy, time-outs and debug log every transfer of the host uses. */
export function setNetworkSettings(args: Record<string, unknown>): Promise<void> {
  return invoke<null>("set_network_settings", args).then(() => undefined);
}

/** The proxy's password goes to the keyring; the host adds it to the proxy's address itself. */
export function saveProxyPassword(password: string): Promise<void> {
  return invoke<null>("save_proxy_password", { password }).then(() => undefined);
}

export function deleteProxyPassword(): Promise<void> {
  return invoke<null>("delete_proxy_password", {}).then(() => undefined);
}

export function openLogFolder(): Promise<void> {
  return invoke<null>("open_log_folder", {}).then(() => undefined);
}

import { invoke } from "./runtime";

export function getVersion(): Promise<string> {
  return invoke("app_version");
}

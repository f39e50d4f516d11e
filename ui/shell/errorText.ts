import { errorText } from "../bridge/errorText";

/** The page's alert (a native message box in the app) with "heading:" and the error below. */
export function alertError(heading: string, e: unknown): void {
  window.alert(`${heading}\n${errorText(e)}`);
}

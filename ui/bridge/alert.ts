import { post } from "./runtime";

// The web view's own alert blocks the page; the native box does not.
if (typeof window !== "undefined" && window.webkit?.messageHandlers?.folioray) {
  window.alert = (text?: unknown) => post("dialog_message", { message: String(text ?? "") });
}

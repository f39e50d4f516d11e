import { invoke, post, onBeforeClose } from "./runtime";
import { listen, emit } from "./event";

export { invoke, post, onBeforeClose, listen, emit };
export { type HostEvent, type UnlistenFn } from "./event";
export { Channel } from "./channel";
export * as fs from "./fs";
export * as dialog from "./dialog";
export * as app from "./app";
export * as updater from "./updater";
export * as vault from "./vault";
export * as history from "./history";

// The same door for scripts that a test driver runs in the page. It grants
// nothing new: such scripts could post to the host's handler directly.
if (typeof window !== "undefined" && !("__FOLIORAY_API__" in window)) {
  Object.defineProperty(window, "__FOLIORAY_API__", {
    value: Object.freeze({ invoke, listen, emit, onBeforeClose }),
  });
}

export { invoke, post, onBeforeClose } from "./runtime";
export { listen, emit, type HostEvent, type UnlistenFn } from "./event";
export { Channel } from "./channel";
export * as fs from "./fs";
export * as dialog from "./dialog";
export * as app from "./app";

import { invoke, registerCallback, unregisterCallback } from "./runtime";

export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

/**
 * Subscribes to a host event. Resolves once the host has the subscription,
 * so nothing sent after that is missed. The returned function removes the
 * local handler first, then tells the host.
 */
export async function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const callbackId = registerCallback((e) => handler(e as HostEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>("event_listen", { event, target: { kind: "Any" }, handler: callbackId });
  } catch (e) {
    unregisterCallback(callbackId);
    throw e;
  }
  return () => {
    unregisterCallback(callbackId);
    invoke("event_unlisten", { event, eventId }).catch(() => {});
  };
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return invoke("event_emit", { event, payload: payload ?? null });
}

// The page's end of the host bridge. Commands travel to the host as JSON
// through the WebKit script message handler "folioray"; the host answers
// every call with an envelope and delivers events and channel messages by
// calling `__FOLIORAY_BRIDGE__.deliver` with a batch.

export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

type Envelope =
  | { ok: true; value: unknown; bytes?: ArrayBuffer | string }
  | { ok: false; error: string };

export type Delivery =
  | { kind: "callback"; id: number; payload: unknown }
  | { kind: "channel"; id: number; index: number; message: unknown };

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __FOLIORAY_BRIDGE__?: { deliver(batch: Delivery[]): void; beforeClose(): Promise<boolean> };
  }
}

const callbacks = new Map<number, (payload: unknown) => void>();
let nextCallbackId = 1;

/** Registers a page function the host may call back; returns its id. */
export function registerCallback(fn: (payload: unknown) => void): number {
  const id = nextCallbackId++;
  callbacks.set(id, fn);
  return id;
}

export function unregisterCallback(id: number): void {
  callbacks.delete(id);
}

function handler(): MessageHandler {
  const h = window.webkit?.messageHandlers?.folioray;
  if (!h) throw "Bridge non disponibile: la pagina non è aperta in Folioray";
  return h;
}

function decodeBase64(text: string): Uint8Array {
  const fromBase64 = (Uint8Array as unknown as { fromBase64?: (s: string) => Uint8Array }).fromBase64;
  if (fromBase64) return fromBase64(text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/**
 * Calls a host command. Resolves with its JSON result (byte results as a
 * Uint8Array); rejects with the host's error text, always a plain string.
 */
export async function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const { value, bytes } = await call(command, args);
  return (bytes ?? value) as T;
}

/** A host command that answers with bytes and what it says of them (`about`, null when nothing). */
export async function invokeBytes<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<{ bytes: Uint8Array; about: T }> {
  const { value, bytes } = await call(command, args);
  if (bytes === undefined) throw `Risposta inattesa da ${command}: mancano i byte`;
  return { bytes, about: value as T };
}

async function call(command: string, args: Record<string, unknown>): Promise<{ value: unknown; bytes?: Uint8Array }> {
  let raw: unknown;
  try {
    raw = await handler().postMessage(JSON.stringify({ cmd: command, args }));
  } catch (e) {
    throw typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
  }
  const envelope = (typeof raw === "string" ? JSON.parse(raw) : raw) as Envelope;
  if (!envelope.ok) throw envelope.error;
  const b = envelope.bytes;
  if (b === undefined) return { value: envelope.value };
  return { value: envelope.value, bytes: typeof b === "string" ? decodeBase64(b) : new Uint8Array(b) };
}

/** Fire-and-forget form for calls whose answer nobody waits for. */
export function post(command: string, args: Record<string, unknown> = {}): void {
  invoke(command, args).catch(() => {});
}

const channelSinks = new Map<number, (index: number, message: unknown) => void>();

export function registerChannelSink(id: number, sink: (index: number, message: unknown) => void): void {
  channelSinks.set(id, sink);
}

export function unregisterChannelSink(id: number): void {
  channelSinks.delete(id);
}

function deliver(batch: Delivery[]): void {
  for (const d of batch) {
    try {
      if (d.kind === "callback") callbacks.get(d.id)?.(d.payload);
      else channelSinks.get(d.id)?.(d.index, d.message);
    } catch (e) {
      console.error(e);
    }
  }
}

type CloseHandler = () => Promise<boolean | void> | boolean | void;
const closeHandlers = new Set<CloseHandler>();

/**
 * Registers work the host waits for (for a bounded time) before the window
 * closes, such as writing an edit that is still waiting for its autosave.
 * A handler answers false (or fails) when something could not be written:
 * the host then asks the user before closing. Returns a function that
 * removes the handler.
 */
export function onBeforeClose(handler: CloseHandler): () => void {
  closeHandlers.add(handler);
  return () => closeHandlers.delete(handler);
}

/** True when every handler has written what it had. */
async function beforeClose(): Promise<boolean> {
  const results = await Promise.allSettled([...closeHandlers].map(async (h) => h()));
  return results.every((r) => r.status === "fulfilled" && r.value !== false);
}

if (typeof window !== "undefined") {
  Object.defineProperty(window, "__FOLIORAY_BRIDGE__", {
    value: Object.freeze({ deliver, beforeClose }),
    configurable: false,
    writable: false,
  });
}

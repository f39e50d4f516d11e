import type { Session } from "./webdriver";

export type Answer = { ok: true; value: unknown; bytes?: number[] } | { ok: false; error: string };

/** Sends one raw bridge message from the page, exactly as the interface does. */
export function hostCall(session: Session, cmd: string, args: Record<string, unknown> = {}): Promise<Answer> {
  return session.evaluate<Answer>(
    `const [cmd, args] = arguments;
     const r = await window.webkit.messageHandlers.folioray.postMessage(JSON.stringify({ cmd, args }));
     const out = r.ok ? { ok: true, value: r.value } : { ok: false, error: r.error };
     if (r.bytes !== undefined) out.bytes = Array.from(atob(r.bytes), (c) => c.charCodeAt(0));
     return out;`,
    cmd,
    args,
  );
}

export function rawMessage(session: Session, message: unknown): Promise<Answer> {
  return session.evaluate<Answer>(
    `return await window.webkit.messageHandlers.folioray.postMessage(arguments[0]);`,
    message,
  );
}

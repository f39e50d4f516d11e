import type { Session } from "./webdriver";

export type Answer = { ok: true; value: unknown; bytes?: number[] } | { ok: false; error: string };

/** Sends one raw bridge message from the page, exactly as the interface does (the answer comes as JSON text). */
export function hostCall(session: Session, cmd: string, args: Record<string, unknown> = {}): Promise<Answer> {
  return session.evaluate<Answer>(
    `const [cmd, args] = arguments;
     const raw = await window.webkit.messageHandlers.folioray.postMessage(JSON.stringify({ cmd, args }));
     const r = typeof raw === "string" ? JSON.parse(raw) : raw;
     const out = r.ok ? { ok: true, value: r.value } : { ok: false, error: r.error };
     if (r.bytes !== undefined) out.bytes = Array.from(atob(r.bytes), (c) => c.charCodeAt(0));
     return out;`,
    cmd,
    args,
  );
}

export function rawMessage(session: Session, message: unknown): Promise<Answer> {
  return session.evaluate<Answer>(
    `const raw = await window.webkit.messageHandlers.folioray.postMessage(arguments[0]);
     return typeof raw === "string" ? JSON.parse(raw) : raw;`,
    message,
  );
}

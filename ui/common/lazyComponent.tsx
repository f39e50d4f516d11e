import { lazy, Suspense, useState, type ComponentType, type ReactNode } from "react";
import { whenIdleAfterStart } from "./afterFirstPaint";

/**
 * A component whose module loads on first use, so the start-up script stays
 * small; it is also fetched in idle time after the first frame, so that a
 * first use rarely waits for it.
 */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function lazyComponent<T extends ComponentType<any>>(load: () => Promise<T>): T {
  let pending: Promise<{ default: T }> | null = null;
  const preload = () => (pending ??= load().then((component) => ({ default: component })));
  whenIdleAfterStart(() => void preload().catch(() => (pending = null)));
  return lazy(preload) as unknown as T;
}

/**
 * Its children from the first time `open` is true on, kept mounted after
 * (a dialog keeps what it showed last), inside a Suspense for lazy ones.
 */
export function OnceOpened({ open, children, fallback = null }: { open: boolean; children: ReactNode; fallback?: ReactNode }) {
  const [opened, setOpened] = useState(open);
  if (open && !opened) setOpened(true);
  if (!open && !opened) return null;
  return <Suspense fallback={fallback}>{children}</Suspense>;
}

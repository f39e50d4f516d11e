import { Download, X } from "lucide-react";
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import * as hostUpdater from "../bridge/updater";
import type { DownloadEvent } from "../bridge/updater";
import type { UpdateCheckerHandle } from "./paletteActions";
import { nextProgress, START_PROGRESS } from "./updateProgress";

/** What the checker needs of an update the host offers. */
export interface OfferedUpdate {
  version: string;
  body: string | null;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

/** The host's update operations; the real bridge unless a test passes its own. */
export interface UpdaterPort {
  check(): Promise<OfferedUpdate | null>;
}

export type UpdateStatus =
  | { kind: "idle" }
  | { kind: "available"; update: OfferedUpdate }
  | { kind: "downloading"; update: OfferedUpdate; pct: number }
  | { kind: "installed" };

export interface UpdateCheckerProps {
  updater?: UpdaterPort;
}

export const AUTO_CHECK_DELAY_MS = 2000;
export const UP_TO_DATE_MS = 3000;

const CARD = "rounded-lg border border-emerald-500/30 bg-zinc-900 p-4 shadow-xl shadow-black/40";

function CloseButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      title="Chiudi"
      aria-label="Chiudi"
      onClick={onClick}
      className="shrink-0 rounded p-0.5 text-zinc-500 hover:bg-zinc-800 hover:text-zinc-200"
    >
      <X className="h-4 w-4" />
    </button>
  );
}

/**
 * Looks for a newer Folioray shortly after start and on request, offers it in
 * a card at the bottom right and installs it with a progress bar. Failures of
 * the update machinery go to the console only.
 */
export const UpdateChecker = forwardRef<UpdateCheckerHandle, UpdateCheckerProps>(function UpdateChecker(
  { updater = hostUpdater },
  ref,
) {
  const [status, setStatus] = useState<UpdateStatus>({ kind: "idle" });
  const [showUpToDate, setShowUpToDate] = useState(false);
  const upToDateTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(upToDateTimer.current);
    };
  }, []);

  const check = useCallback(
    async (manual: boolean) => {
      let update: OfferedUpdate | null;
      try {
        update = await updater.check();
      } catch (e) {
        console.info("[update] check failed (silenziato):", e);
        return;
      }
      if (!mounted.current) return;
      if (update) {
        setStatus({ kind: "available", update });
      } else if (manual) {
        setShowUpToDate(true);
        clearTimeout(upToDateTimer.current);
        upToDateTimer.current = setTimeout(() => setShowUpToDate(false), UP_TO_DATE_MS);
      }
    },
    [updater],
  );

  useImperativeHandle(ref, () => ({ checkNow: () => void check(true) }), [check]);

  // Once, shortly after the first mount: the window comes first.
  const checkRef = useRef(check);
  checkRef.current = check;
  useEffect(() => {
    const timer = setTimeout(() => void checkRef.current(false), AUTO_CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const install = useCallback(async () => {
    if (status.kind !== "available") return;
    const update = status.update;
    let progress = START_PROGRESS;
    setStatus({ kind: "downloading", update, pct: 0 });
    try {
      await update.downloadAndInstall((event) => {
        progress = nextProgress(progress, event);
        const pct = progress.pct;
        // Only this download's card moves, and only when the number changes.
        setStatus((s) => (s.kind === "downloading" && s.update === update && s.pct !== pct ? { ...s, pct } : s));
      });
      if (mounted.current) setStatus({ kind: "installed" });
    } catch (e) {
      console.info("[update] download/install failed:", e);
      if (mounted.current) setStatus({ kind: "idle" });
    }
  }, [status]);

  const dismiss = useCallback(() => setStatus({ kind: "idle" }), []);

  if (status.kind === "idle" && !showUpToDate) return null;
  return (
    <div data-export-hide="true" className="fixed bottom-6 right-6 z-50 flex w-80 max-w-[calc(100vw-3rem)] flex-col gap-2">
      {showUpToDate && (
        <div
          role="status"
          data-update-card="up-to-date"
          className="rounded-lg border border-zinc-700 bg-zinc-800 px-4 py-3 text-sm text-zinc-200 shadow-lg shadow-black/40"
        >
          Sei già alla versione più recente.
        </div>
      )}
      {status.kind === "available" && (
        <div role="dialog" aria-label="Aggiornamento disponibile" data-update-card="available" className={CARD}>
          <div className="flex items-center gap-2">
            <Download className="h-4 w-4 shrink-0 text-emerald-400" />
            <span data-update-title="true" className="min-w-0 flex-1 truncate text-sm font-medium text-zinc-100">
              {"Versione " + status.update.version + " disponibile"}
            </span>
            <CloseButton onClick={dismiss} />
          </div>
          {status.update.body ? (
            <p data-update-notes="true" className="mt-2 line-clamp-3 whitespace-pre-line text-xs text-zinc-400">
              {status.update.body}
            </p>
          ) : null}
          <div className="mt-3 flex gap-2">
            <button
              type="button"
              onClick={() => void install()}
              className="flex-1 rounded-md bg-emerald-600 px-3 py-1.5 text-xs font-medium text-white hover:bg-emerald-500"
            >
              Aggiorna ora
            </button>
            <button
              type="button"
              onClick={dismiss}
              className="rounded-md px-3 py-1.5 text-xs text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200"
            >
              Più tardi
            </button>
          </div>
        </div>
      )}
      {status.kind === "downloading" && (
        <div role="status" data-update-card="downloading" className={CARD}>
          <div data-update-title="true" className="truncate text-sm font-medium text-zinc-100">{"Scaricamento " + status.update.version + "…"}</div>
          <div
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={status.pct}
            className="mt-3 h-1.5 overflow-hidden rounded-full bg-zinc-800"
          >
            <div className="h-full rounded-full bg-emerald-500 transition-[width] duration-150" style={{ width: `${status.pct}%` }} />
          </div>
          <div className="mt-1.5 font-mono text-[10px] text-zinc-500">{status.pct + "%"}</div>
        </div>
      )}
      {status.kind === "installed" && (
        <div role="status" data-update-card="installed" className={CARD}>
          <div className="flex items-start gap-2">
            <div className="min-w-0 flex-1">
              <div data-update-title="true" className="text-sm font-medium text-zinc-100">Aggiornamento installato.</div>
              <div className="mt-1 text-xs text-zinc-400">Chiudi e riapri Folioray per applicarlo.</div>
            </div>
            <CloseButton onClick={dismiss} />
          </div>
        </div>
      )}
    </div>
  );
});

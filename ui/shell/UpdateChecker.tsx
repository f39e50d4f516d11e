import { Download, TriangleAlert, X } from "lucide-react";
import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState } from "react";
import * as hostUpdater from "../bridge/updater";
import type { DownloadEvent } from "../bridge/updater";
import type { UpdateCheckerHandle } from "./paletteActions";
import { failureReason } from "./updateFailure";
import { nextProgress, START_PROGRESS } from "./updateProgress";

/** What the checker needs of an update the host offers. */
export interface OfferedUpdate {
  version: string;
  body: string | null;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  /** True when the running download will end as cancelled. */
  cancel(): Promise<boolean>;
}

/** The host's update operations; the real bridge unless a test passes its own. */
export interface UpdaterPort {
  check(): Promise<OfferedUpdate | null>;
}

export type UpdateStatus =
  | { kind: "idle" }
  | { kind: "available"; update: OfferedUpdate }
  | {
      kind: "downloading";
      update: OfferedUpdate;
      pct: number;
      /** Every byte arrived: verifying and installing, too late to cancel. */
      finished: boolean;
      cancelling: boolean;
    }
  | { kind: "installed" }
  | { kind: "failed"; version: string; reason: string };

export interface UpdateCheckerProps {
  updater?: UpdaterPort;
}

export const AUTO_CHECK_DELAY_MS = 2000;
export const UP_TO_DATE_MS = 3000;

const CARD = "rounded-lg border border-emerald-500/30 bg-zinc-900 p-4 shadow-xl shadow-black/40";
const FAILED_CARD = "rounded-lg border border-red-500/30 bg-zinc-900 p-4 shadow-xl shadow-black/40";

function CloseButton({ onClick }: { onClick: () => void }) {
  return (
    <button
      type="button"
      title="Chiudi"
      aria-label="Chiudi"
      onClick={onClick}
      className="shrink-0 rounded p-0.5 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200"
    >
      <X className="h-4 w-4" />
    </button>
  );
}

function FailureCard(props: { kind: string; title: string; reason: string; onClose: () => void }) {
  return (
    <div role="alert" data-update-card={props.kind} className={FAILED_CARD}>
      <div className="flex items-start gap-2">
        <TriangleAlert className="mt-0.5 h-4 w-4 shrink-0 text-red-400" />
        <div className="min-w-0 flex-1">
          <div data-update-title="true" className="text-sm font-medium text-zinc-100">
            {props.title}
          </div>
          <div data-update-reason="true" className="mt-1 break-words text-xs text-zinc-400">
            {props.reason}
          </div>
        </div>
        <CloseButton onClick={props.onClose} />
      </div>
    </div>
  );
}

/**
 * Looks for a newer Folioray shortly after start and on request, offers it in
 * a card at the bottom right and installs it with a progress bar, which can
 * be cancelled. A manual check or an install that fails says why in a card;
 * the automatic check at start fails quietly, in the console.
 */
export const UpdateChecker = forwardRef<UpdateCheckerHandle, UpdateCheckerProps>(function UpdateChecker(
  { updater = hostUpdater },
  ref,
) {
  const [status, setStatus] = useState<UpdateStatus>({ kind: "idle" });
  const [showUpToDate, setShowUpToDate] = useState(false);
  const [checkFailure, setCheckFailure] = useState<string | null>(null);
  // The answer to "Annulla" for the download under way.
  const cancelAnswer = useRef<Promise<boolean> | null>(null);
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
        if (!manual) {
          console.info("[update] check failed (silenziato):", e);
          return;
        }
        console.info("[update] check failed:", e);
        if (mounted.current) setCheckFailure(failureReason(e));
        return;
      }
      if (!mounted.current) return;
      if (manual) setCheckFailure(null);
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
    cancelAnswer.current = null;
    setStatus({ kind: "downloading", update, pct: 0, finished: false, cancelling: false });
    try {
      await update.downloadAndInstall((event) => {
        progress = nextProgress(progress, event);
        const pct = progress.pct;
        const finished = event.event === "Finished";
        // Only this download's card moves, and only when something shown changes.
        setStatus((s) =>
          s.kind === "downloading" && s.update === update && (s.pct !== pct || (finished && !s.finished))
            ? { ...s, pct, finished: s.finished || finished }
            : s,
        );
      });
      if (mounted.current) setStatus({ kind: "installed" });
    } catch (e) {
      // The host answers the cancel and ends the download in either order.
      const cancel = cancelAnswer.current;
      if (cancel && (await cancel)) {
        console.info("[update] download cancelled");
        if (mounted.current) setStatus({ kind: "available", update });
        return;
      }
      console.info("[update] download/install failed:", e);
      if (mounted.current) setStatus({ kind: "failed", version: update.version, reason: failureReason(e) });
    }
  }, [status]);

  const cancel = useCallback(() => {
    if (status.kind !== "downloading" || status.finished || status.cancelling) return;
    const update = status.update;
    const sameDownload = (s: UpdateStatus) => s.kind === "downloading" && s.update === update;
    setStatus((s) => (sameDownload(s) ? { ...s, cancelling: true } : s));
    const answer = update.cancel().catch((e) => {
      console.info("[update] cancel failed:", e);
      return false;
    });
    cancelAnswer.current = answer;
    void answer.then((stopped) => {
      // Too late: the package is being installed, and that ends on its own.
      if (!stopped && mounted.current) setStatus((s) => (sameDownload(s) ? { ...s, cancelling: false } : s));
    });
  }, [status]);

  const dismiss = useCallback(() => setStatus({ kind: "idle" }), []);

  if (status.kind === "idle" && !showUpToDate && checkFailure === null) return null;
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
      {checkFailure !== null && (
        <FailureCard
          kind="check-failed"
          title="Controllo aggiornamenti non riuscito"
          reason={checkFailure}
          onClose={() => setCheckFailure(null)}
        />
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
              className="flex-1 rounded-md bg-emerald-700 px-3 py-1.5 text-xs font-medium text-white hover:bg-emerald-800"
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
          <div className="mt-1.5 flex items-center justify-between">
            <div data-update-pct="true" className="font-mono text-[10px] text-zinc-400">{status.pct + "%"}</div>
            {!status.finished && (
              <button
                type="button"
                onClick={cancel}
                disabled={status.cancelling}
                className="rounded-md px-2 py-0.5 text-xs text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200 disabled:opacity-60"
              >
                {status.cancelling ? "Annullamento…" : "Annulla"}
              </button>
            )}
          </div>
        </div>
      )}
      {status.kind === "failed" && (
        <FailureCard
          kind="failed"
          title={"Aggiornamento " + status.version + " non riuscito"}
          reason={status.reason}
          onClose={dismiss}
        />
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

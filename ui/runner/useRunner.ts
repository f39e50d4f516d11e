import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import * as defaultClient from "./client";
import type { RunnerClient } from "./client";
import { createRunController, type FrameScheduler, type RunFlowHost } from "./runController";
import type { ExecutionRecord, RunnerSettings, RunnerState } from "./types";

/** The parts of App's state the run flow reads and writes. */
export interface RunnerWiring {
  /** The document's text, read when a run starts. */
  getText: () => string;
  settings: RunnerSettings;
  /** Must accept an updater function, like a React state setter. */
  setHistory: (update: (history: ExecutionRecord[]) => ExecutionRecord[]) => void;
  setViewedHistoryId: (id: string | null) => void;
  setRightPanel: (panel: "runner") => void;
  setSettingsOpen: (open: boolean) => void;
  showToast: (message: string) => void;
  /** What the note sends when it runs; without it the text goes as it is. */
  prepareRun?: RunFlowHost["prepareRun"];
}

export interface UseRunnerOptions {
  client?: Pick<RunnerClient, "hasApiKey" | "runPrompt">;
  frames?: FrameScheduler;
}

/**
 * The prompt run flow as App's state: the runner state plus `onRunPrompt`
 * and `onRetry`, which keep their identity across renders and always read
 * the latest text and settings. Unmounting releases a running execution.
 */
export function useRunner(wiring: RunnerWiring, options: UseRunnerOptions = {}) {
  const [state, setState] = useState<RunnerState>({ status: "idle" });
  const latest = useRef(wiring);
  useLayoutEffect(() => {
    latest.current = wiring;
  });

  const [controller] = useState(() =>
    createRunController(
      {
        getText: () => latest.current.getText(),
        getSettings: () => latest.current.settings,
        setRunnerState: setState,
        setHistory: (update) => latest.current.setHistory(update),
        setViewedHistoryId: (id) => latest.current.setViewedHistoryId(id),
        showRunner: () => latest.current.setRightPanel("runner"),
        openSettings: () => latest.current.setSettingsOpen(true),
        showToast: (message) => latest.current.showToast(message),
        prepareRun: (text) => latest.current.prepareRun?.(text) ?? null,
      },
      { client: options.client ?? defaultClient, frames: options.frames },
    ),
  );

  useEffect(() => () => controller.dispose(), [controller]);

  const onRunPrompt = useCallback(() => controller.onRunPrompt(), [controller]);
  const onRetry = useCallback(() => controller.onRetry(), [controller]);
  const onStop = useCallback(() => controller.onStop(), [controller]);
  const onRepeat = useCallback((record: ExecutionRecord) => void controller.onRepeat(record), [controller]);
  const onReply = useCallback((text: string) => void controller.onReply(text), [controller]);
  const onContinue = useCallback(() => void controller.onContinue(), [controller]);
  const onNewConversation = useCallback(() => controller.onNewConversation(), [controller]);
  return { state, onRunPrompt, onRetry, onStop, onRepeat, onReply, onContinue, onNewConversation };
}

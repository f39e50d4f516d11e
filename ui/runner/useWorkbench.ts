import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import * as defaultClient from "./client";
import type { RunnerClient } from "./client";
import type { CompareSlot } from "./compareSlots";
import { HISTORY_LIMIT, makeExecutionId, MISSING_KEY_TOAST } from "./runController";
import type { NoteRunStore, TestCase } from "./noteRunData";
import { RunStore } from "./runStore";
import type { NoteSource } from "./useNoteRun";
import { createWorkbench } from "./workbench";
import { caseRequests, compareRequests, type Requests } from "./workbenchRequests";
import type { ExecutionRecord, RunnerSettings } from "./types";

export interface WorkbenchWiring {
  source: NoteSource;
  defaults: RunnerSettings;
  notePath: string | null;
  noteRuns: NoteRunStore;
  setHistory(update: (history: ExecutionRecord[]) => ExecutionRecord[]): void;
  showToast(message: string): void;
  openSettings(): void;
}

/** What the runner panel's workbench works with; stable across renders. */
export interface WorkbenchModel {
  source: NoteSource;
  noteRuns: NoteRunStore;
  runStore: RunStore;
  client: Pick<RunnerClient, "countTokens" | "hasApiKey" | "canRun">;
  latest(): { defaults: RunnerSettings; notePath: string | null };
  runAllCases(): Promise<void>;
  runCase(testCase: TestCase): Promise<void>;
  compare(slots: CompareSlot[]): Promise<void>;
  stopRun(runId: string): void;
  rerun(runId: string): void;
  stopCases(): void;
  stopCompare(): void;
  makeId(): string;
  showToast(message: string): void;
}

export function useWorkbench(
  wiring: WorkbenchWiring,
  client: Pick<RunnerClient, "runPrompt" | "cancelPrompt" | "countTokens" | "hasApiKey" | "canRun"> = defaultClient,
): WorkbenchModel {
  const latest = useRef(wiring);
  useLayoutEffect(() => {
    latest.current = wiring;
  });
  const [runStore] = useState(() => new RunStore());
  const [controller] = useState(() =>
    createWorkbench({
      client,
      store: runStore,
      addHistory: (record) => latest.current.setHistory((history) => [record, ...history].slice(0, HISTORY_LIMIT)),
    }),
  );
  useEffect(() => () => controller.dispose(), [controller]);

  return useMemo(() => {
    const keyStored = async (models: string[]) => {
      let stored = false;
      try {
        stored = (await Promise.all([...new Set(models)].map((m) => client.canRun(m)))).every((ok) => ok === true);
      } catch {
        stored = false;
      }
      if (!stored) {
        latest.current.openSettings();
        latest.current.showToast(MISSING_KEY_TOAST);
      }
      return stored;
    };
    const start = async (kind: "cases" | "compare", build: () => Requests, one = false) => {
      const built = build();
      if ("error" in built) {
        latest.current.showToast(built.error);
        return;
      }
      if (!(await keyStored(built.requests.map((r) => r.settings.model)))) return;
      if (one) controller.runOne(kind, built.requests[0]);
      else controller.startGroup(kind, built.requests);
    };
    const text = () => latest.current.source.getText();
    return {
      source: wiring.source,
      noteRuns: wiring.noteRuns,
      runStore,
      client,
      latest: () => ({ defaults: latest.current.defaults, notePath: latest.current.notePath }),
      runAllCases: () => {
        const { defaults, notePath, noteRuns } = latest.current;
        return start("cases", () => caseRequests(text(), defaults, notePath, noteRuns.get(notePath).cases));
      },
      runCase: (testCase) => {
        const { defaults, notePath, noteRuns } = latest.current;
        const cases = noteRuns.get(notePath).cases;
        return start(
          "cases",
          () => {
            const built = caseRequests(text(), defaults, notePath, [testCase]);
            const index = cases.findIndex((c) => c.id === testCase.id);
            // The row keeps its number in the table.
            return "error" in built ? built : { requests: built.requests.map((r) => ({ ...r, label: `Caso ${index + 1}` })) };
          },
          true,
        );
      },
      compare: (slots) => {
        const { defaults, notePath, noteRuns } = latest.current;
        return start("compare", () => compareRequests(text(), defaults, notePath, noteRuns.get(notePath).values, slots));
      },
      stopRun: (runId) => controller.stopRun(runId),
      rerun: (runId) => controller.rerun(runId),
      stopCases: () => controller.stopGroup("cases"),
      stopCompare: () => controller.stopGroup("compare"),
      makeId: () => makeExecutionId(),
      showToast: (message) => latest.current.showToast(message),
    };
    // The wiring's source and stores are the app's own, made once.
  }, [runStore, controller, client, wiring.source, wiring.noteRuns]); // eslint-disable-line react-hooks/exhaustive-deps
}

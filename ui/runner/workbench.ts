// Test-case runs and model comparisons: groups of runs that stream side by
// side into the run store. A controller without React; the panels subscribe
// to the store.

import type { RunHandlers, RunnerClient } from "./client";
import { errorText } from "../bridge/errorText";
import { describedFields, keptPrompt } from "./historyRecord";
import { beatFrames, makeExecutionId, promptOptions, PROVIDER, type FrameScheduler } from "./runController";
import type { GroupKind, RunEntry, RunRequest, RunStore } from "./runStore";
import type { ExecutionRecord } from "./types";

/** Requests of one group that are in flight at once. */
export const MAX_PARALLEL_RUNS = 3;

export interface WorkbenchOptions {
  client: Pick<RunnerClient, "runPrompt" | "cancelPrompt">;
  store: RunStore;
  addHistory(record: ExecutionRecord): void;
  frames?: FrameScheduler;
  now?: () => number;
  makeId?: () => string;
}

export interface Workbench {
  /** Starts a new group of its kind in place of the last one, whose runs stop. */
  startGroup(kind: GroupKind, requests: RunRequest[]): string;
  /** Stops one run; the others go on. */
  stopRun(runId: string): void;
  /** Runs one run of the group on screen again, in its place. */
  rerun(runId: string): void;
  /** Runs one request as part of the group on screen (a new group when there is none). */
  runOne(kind: GroupKind, request: RunRequest): void;
  stopGroup(kind: GroupKind): void;
  dispose(): void;
}

interface LiveRun {
  entry: RunEntry;
  /** Text arrived since the store last saw the run. */
  pending: string;
  /** All the reasoning so far; the store's copy follows on the beat. */
  thinking: string;
  release: (() => void) | null;
  abandoned: AbortController;
}

export function createWorkbench(options: WorkbenchOptions): Workbench {
  const { client, store, addHistory, frames = beatFrames, now = Date.now, makeId = makeExecutionId } = options;
  const live = new Map<string, LiveRun>();
  const waiting = new Map<string, string[]>(); // group → run ids not yet started, in order
  const dirty = new Set<string>();
  let frame: unknown = null;

  function flush() {
    frame = null;
    for (const id of dirty) {
      const run = live.get(id);
      if (!run || (run.pending === "" && run.thinking === (run.entry.thinking ?? ""))) continue;
      run.entry = { ...run.entry, response: run.entry.response + run.pending, ...(run.thinking !== "" ? { thinking: run.thinking } : {}) };
      run.pending = "";
      store.put(run.entry);
    }
    dirty.clear();
  }

  // A delta of each of three streams would each cost a render; one beat shows them all.
  function scheduleFlush(id: string) {
    dirty.add(id);
    if (frame === null) frame = frames.request(flush);
  }

  function runningInGroup(group: string): number {
    let n = 0;
    for (const run of live.values()) if (run.entry.group === group) n++;
    return n;
  }

  function startWaiting(group: string) {
    const queue = waiting.get(group);
    while (queue && queue.length > 0 && runningInGroup(group) < MAX_PARALLEL_RUNS) {
      const id = queue.shift() as string;
      const entry = store.run(id);
      if (entry?.status === "waiting") launch(entry);
    }
  }

  function finish(run: LiveRun, outcome: Pick<RunEntry, "stats"> | Pick<RunEntry, "errorMessage"> | Pick<RunEntry, "stopped">) {
    if (live.get(run.entry.id) !== run) return;
    live.delete(run.entry.id);
    dirty.delete(run.entry.id);
    const response = run.entry.response + run.pending;
    const status = "errorMessage" in outcome ? "error" : "done";
    const entry: RunEntry = { ...run.entry, response, status, ...outcome, ...(run.thinking !== "" ? { thinking: run.thinking } : {}) };
    store.put(entry);
    run.release?.();
    run.release = null;
    const kind = store.group("cases")?.id === entry.group ? "cases" : "compare";
    addHistory({
      id: entry.id,
      model: entry.settings.model,
      ...keptPrompt(entry.prompt),
      response,
      ...outcome,
      startedAt: entry.startedAt,
      ...(run.thinking !== "" ? { thinking: run.thinking } : {}),
      ...describedFields({
        notePath: entry.notePath,
        settings: entry.settings,
        variables: entry.variables,
        group: { id: entry.group, kind, label: entry.label },
      }),
    });
    startWaiting(entry.group);
  }

  function launch(waitingEntry: RunEntry) {
    const entry: RunEntry = { ...waitingEntry, status: "running", startedAt: now() };
    const run: LiveRun = { entry, pending: "", thinking: "", release: null, abandoned: new AbortController() };
    live.set(entry.id, run);
    store.put(entry);
    const handlers: RunHandlers = {
      onDelta: (payload) => {
        if (live.get(entry.id) !== run || typeof payload?.text !== "string") return;
        run.pending += payload.text;
        scheduleFlush(entry.id);
      },
      onThinking: (text) => {
        if (live.get(entry.id) !== run) return;
        run.thinking += text;
        scheduleFlush(entry.id);
      },
      onDone: (stats) => finish(run, { stats }),
      onError: (payload) => finish(run, { errorMessage: payload?.error ?? "" }),
    };
    client
      .runPrompt(entry.id, PROVIDER, entry.settings.model, entry.messages ?? entry.prompt, promptOptions(entry.settings), handlers, run.abandoned.signal)
      .then((release) => {
        if (live.get(entry.id) === run) run.release = release;
        else release();
      })
      .catch((e: unknown) => finish(run, { errorMessage: errorText(e) }));
  }

  function stopLive(run: LiveRun) {
    client.cancelPrompt(run.entry.id).catch((e: unknown) => console.error("Impossibile interrompere l'esecuzione:", e));
    finish(run, { stopped: true });
  }

  function entryFor(request: RunRequest, group: string): RunEntry {
    return { ...request, id: makeId(), group, status: "waiting", response: "", startedAt: now() };
  }

  function stopGroup(kind: GroupKind) {
    const group = store.group(kind);
    if (!group) return;
    waiting.delete(group.id);
    for (const id of group.runIds) {
      const run = live.get(id);
      if (run) stopLive(run);
      else {
        const entry = store.run(id);
        if (entry?.status === "waiting") store.put({ ...entry, status: "done", stopped: true });
      }
    }
  }

  return {
    startGroup(kind, requests) {
      stopGroup(kind);
      const group = makeId();
      const entries = requests.map((request) => entryFor(request, group));
      for (const entry of entries) store.put(entry);
      store.setGroup({ id: group, kind, runIds: entries.map((e) => e.id) });
      waiting.set(
        group,
        entries.map((e) => e.id),
      );
      startWaiting(group);
      return group;
    },

    stopRun(runId) {
      const run = live.get(runId);
      if (run) return stopLive(run);
      const entry = store.run(runId);
      if (entry?.status !== "waiting") return;
      const queue = waiting.get(entry.group);
      if (queue) waiting.set(entry.group, queue.filter((id) => id !== runId));
      store.put({ ...entry, status: "done", stopped: true });
    },

    rerun(runId) {
      const old = store.run(runId);
      if (!old) return;
      const kind: GroupKind | null = store.group("cases")?.id === old.group ? "cases" : store.group("compare")?.id === old.group ? "compare" : null;
      if (kind === null) return;
      const group = store.group(kind)!;
      const running = live.get(runId);
      if (running) stopLive(running);
      const { id: _id, group: _g, status: _s, response: _r, startedAt: _t, stats: _st, errorMessage: _e, stopped: _sp, ...request } = old;
      const entry = entryFor(request, old.group);
      store.put(entry);
      store.setGroup({ ...group, runIds: group.runIds.map((id) => (id === runId ? entry.id : id)) });
      const queue = waiting.get(old.group) ?? [];
      waiting.set(old.group, [entry.id, ...queue]);
      startWaiting(old.group);
    },

    runOne(kind, request) {
      const group = store.group(kind);
      if (!group) {
        this.startGroup(kind, [request]);
        return;
      }
      const entry = entryFor(request, group.id);
      store.put(entry);
      store.setGroup({ ...group, runIds: [...group.runIds, entry.id] });
      waiting.set(group.id, [entry.id, ...(waiting.get(group.id) ?? [])]);
      startWaiting(group.id);
    },

    stopGroup,

    dispose() {
      if (frame !== null) frames.cancel(frame);
      frame = null;
      for (const run of live.values()) {
        run.abandoned.abort();
        run.release?.();
      }
      live.clear();
      waiting.clear();
    },
  };
}

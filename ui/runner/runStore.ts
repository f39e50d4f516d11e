// The runs of test cases and comparisons as values in a small store. Each
// column or row subscribes to its own run, so a delta of one stream
// re-renders that run's view alone.

import type { ExecutionStats, PromptMessage, RunnerSettings } from "./types";

export type RunStatus = "waiting" | "running" | "done" | "error";

/** One request as the workbench sends it: the prompt as sent and its settings. */
export interface RunRequest {
  /** What the column or row is called ("Claude Opus 4.7 · t 0.2", "Caso 2"). */
  label: string;
  prompt: string;
  settings: RunnerSettings;
  variables: Record<string, string>;
  notePath: string | null;
  /** The test case the run belongs to. */
  caseId?: string;
  /** Sent instead of `prompt` when set (the prompt cache's parts). */
  messages?: PromptMessage[] | null;
}

export interface RunEntry extends RunRequest {
  id: string;
  group: string;
  status: RunStatus;
  response: string;
  startedAt: number;
  stats?: ExecutionStats;
  errorMessage?: string;
  stopped?: boolean;
  thinking?: string;
}

export type GroupKind = "cases" | "compare";

export interface RunGroup {
  id: string;
  kind: GroupKind;
  runIds: readonly string[];
}

type Listener = () => void;

export class RunStore {
  private readonly runs = new Map<string, RunEntry>();
  private readonly groups = new Map<GroupKind, RunGroup>();
  private readonly runListeners = new Map<string, Set<Listener>>();
  private readonly groupListeners = new Set<Listener>();

  run(id: string): RunEntry | undefined {
    return this.runs.get(id);
  }

  /** The latest group of a kind: the grid or the columns on screen. */
  group(kind: GroupKind): RunGroup | undefined {
    return this.groups.get(kind);
  }

  /** Replaces a run's value and tells its subscribers. */
  put(entry: RunEntry): void {
    this.runs.set(entry.id, entry);
    for (const listener of [...(this.runListeners.get(entry.id) ?? [])]) listener();
  }

  /** Makes `group` the one of its kind; the runs of the group it replaces are let go of. */
  setGroup(group: RunGroup): void {
    const previous = this.groups.get(group.kind);
    this.groups.set(group.kind, group);
    if (previous) for (const id of previous.runIds) if (!group.runIds.includes(id)) this.runs.delete(id);
    for (const listener of [...this.groupListeners]) listener();
  }

  subscribeRun(id: string, listener: Listener): () => void {
    let set = this.runListeners.get(id);
    if (!set) this.runListeners.set(id, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.runListeners.delete(id);
    };
  }

  subscribeGroups(listener: Listener): () => void {
    this.groupListeners.add(listener);
    return () => this.groupListeners.delete(listener);
  }
}

import { onNextBeat } from "./beat";
import type { RunHandlers, RunnerClient } from "./client";
import { errorText } from "../bridge/errorText";
import { CUT_PROMPT_MESSAGE, describedFields, keptPrompt, settingsOfRecord, type RunDescription } from "./historyRecord";
import type { ExecutionRecord, PromptOptions, RunnerSettings, RunnerState } from "./types";

export const PROVIDER = "anthropic";
export const HISTORY_LIMIT = 50;
export const EMPTY_EDITOR_TOAST = "Niente da eseguire: l'editor è vuoto.";
export const MISSING_KEY_TOAST = "Inserisci la chiave Anthropic in Impostazioni → Chiavi API.";

/** What the run flow reads from and writes to the app's state. */
export interface RunFlowHost {
  getText(): string;
  getSettings(): RunnerSettings;
  setRunnerState(state: RunnerState): void;
  setHistory(update: (history: ExecutionRecord[]) => ExecutionRecord[]): void;
  setViewedHistoryId(id: string | null): void;
  showRunner(): void;
  openSettings(): void;
  showToast(message: string): void;
  /**
   * What the note's text sends: its prompt, settings and what to record of
   * them, or why it cannot run. Without it the text is sent as it is, with
   * the settings.
   */
  prepareRun?(text: string): PreparedRun | { error: string } | null;
}

export interface PreparedRun {
  prompt: string;
  settings: RunnerSettings;
  description: RunDescription;
}

export interface FrameScheduler {
  request(callback: () => void): unknown;
  cancel(handle: unknown): void;
}

export interface RunControllerOptions {
  client: Pick<RunnerClient, "hasApiKey" | "runPrompt"> & Partial<Pick<RunnerClient, "cancelPrompt">>;
  frames?: FrameScheduler;
  now?: () => number;
  makeId?: () => string;
}

export interface RunController {
  onRunPrompt(): Promise<void>;
  onRetry(): Promise<void>;
  /** Runs a history entry again, exactly as it was sent. */
  onRepeat(record: ExecutionRecord): Promise<void>;
  /**
   * Stops the live execution: the host ends its transfer, what has arrived
   * stays shown and goes to the history marked as stopped.
   */
  onStop(): void;
  /** Releases the live execution's subscriptions; the controller stays usable. */
  dispose(): void;
}

/** An execution whose reports the panel still follows. */
interface LiveRun {
  executionId: string;
  model: string;
  prompt: string;
  startedAt: number;
  response: string;
  stop: (() => void) | null;
  abandoned: AbortController;
  description: RunDescription | null;
}

export function makeExecutionId(random: () => number = Math.random, now: () => number = Date.now): string {
  const uuid = globalThis.crypto?.randomUUID;
  if (typeof uuid === "function") return uuid.call(globalThis.crypto);
  return "exec-" + now() + "-" + random().toString(36).replace(/^0\./, "");
}

export function promptOptions(settings: RunnerSettings): PromptOptions {
  const options: PromptOptions = {};
  if (settings.systemPrompt.trim() !== "") options.system = settings.systemPrompt;
  options.maxTokens = settings.maxTokens;
  options.temperature = settings.temperature;
  return options;
}

/** The live text is shown on the runner's beat, together with its clock. */
export const beatFrames: FrameScheduler = {
  request: (callback) => onNextBeat(callback),
  cancel: (handle) => (handle as () => void)(),
};

export function createRunController(host: RunFlowHost, options: RunControllerOptions): RunController {
  const { client, frames = beatFrames, now = Date.now, makeId = makeExecutionId } = options;
  let live: LiveRun | null = null;
  let lastPrompt = "";
  let lastPrepared: PreparedRun | null = null;
  let frame: unknown = null;

  async function keyStored(): Promise<boolean> {
    try {
      return (await client.hasApiKey(PROVIDER)) === true;
    } catch {
      return false;
    }
  }

  function cancelFlush() {
    if (frame !== null) frames.cancel(frame);
    frame = null;
  }

  // Deltas arrive by the thousand; the panel re-renders the Markdown at most once a beat.
  function scheduleFlush() {
    if (frame !== null) return;
    frame = frames.request(() => {
      frame = null;
      if (live) host.setRunnerState(runningState(live));
    });
  }

  function abandonLive() {
    cancelFlush();
    const previous = live;
    live = null;
    if (!previous) return;
    previous.abandoned.abort();
    previous.stop?.();
    previous.stop = null;
  }

  function finish(
    run: LiveRun,
    outcome: Pick<ExecutionRecord, "stats"> | Pick<ExecutionRecord, "errorMessage"> | Pick<ExecutionRecord, "stopped">,
  ) {
    cancelFlush();
    live = null;
    const record: ExecutionRecord = {
      id: run.executionId,
      model: run.model,
      ...(run.description ? keptPrompt(run.prompt) : { prompt: run.prompt }),
      response: run.response,
      ...outcome,
      startedAt: run.startedAt,
      ...(run.description ? describedFields(run.description) : {}),
    };
    host.setHistory((history) => [record, ...history].slice(0, HISTORY_LIMIT));
    host.setRunnerState("errorMessage" in outcome ? { status: "error", execution: record } : { status: "done", execution: record });
    run.stop?.();
    run.stop = null;
  }

  async function launch(prompt: string, prepared: { settings: RunnerSettings; description: RunDescription } | null = null) {
    abandonLive();
    host.setViewedHistoryId(null);
    const settings = prepared?.settings ?? host.getSettings();
    const run: LiveRun = {
      executionId: makeId(),
      model: settings.model,
      prompt,
      startedAt: now(),
      response: "",
      stop: null,
      abandoned: new AbortController(),
      description: prepared?.description ?? null,
    };
    live = run;
    host.setRunnerState(runningState(run));

    const handlers: RunHandlers = {
      onDelta: (payload) => {
        if (live !== run || typeof payload?.text !== "string") return;
        run.response += payload.text;
        scheduleFlush();
      },
      onDone: (stats) => {
        if (live === run) finish(run, { stats });
      },
      onError: (payload) => {
        if (live === run) finish(run, { errorMessage: payload?.error ?? "" });
      },
    };
    const options = promptOptions(settings);
    let stop: () => void;
    try {
      stop = await client.runPrompt(run.executionId, PROVIDER, run.model, prompt, options, handlers, run.abandoned.signal);
    } catch (e) {
      if (live !== run) return;
      cancelFlush();
      live = null;
      host.setRunnerState({
        status: "error",
        execution: { id: run.executionId, model: run.model, prompt, response: "", errorMessage: errorText(e), startedAt: run.startedAt },
      });
      return;
    }
    // Finished or overtaken while subscribing: nothing is listening any more.
    if (live === run) run.stop = stop;
    else stop();
  }

  return {
    async onRunPrompt() {
      const text = host.getText();
      if (text.trim() === "") {
        host.showToast(EMPTY_EDITOR_TOAST);
        return;
      }
      if (!(await keyStored())) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      const prepared = host.prepareRun?.(text) ?? null;
      if (prepared && "error" in prepared) {
        host.showRunner();
        host.showToast(prepared.error);
        return;
      }
      host.showRunner();
      lastPrepared = prepared;
      lastPrompt = prepared ? prepared.prompt : text;
      await launch(lastPrompt, prepared);
    },

    async onRetry() {
      const prompt = lastPrompt;
      if (prompt === "") return;
      if (!(await keyStored())) {
        host.openSettings();
        return;
      }
      // A prepared run is sent again as it was sent.
      await launch(prompt, lastPrepared);
    },

    async onRepeat(record) {
      if (record.promptCut === true) {
        host.showToast(CUT_PROMPT_MESSAGE);
        return;
      }
      if (!(await keyStored())) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      const settings = settingsOfRecord(record) ?? { ...host.getSettings(), model: record.model };
      lastPrompt = record.prompt;
      lastPrepared = {
        prompt: record.prompt,
        settings,
        description: { notePath: record.notePath ?? null, settings, variables: record.variables ?? {} },
      };
      host.showRunner();
      await launch(record.prompt, lastPrepared);
    },

    onStop() {
      const run = live;
      if (!run) return;
      client.cancelPrompt?.(run.executionId).catch((e: unknown) => console.error("Impossibile interrompere l'esecuzione:", e));
      finish(run, { stopped: true });
    },

    dispose() {
      abandonLive();
    },
  };
}

function runningState(run: LiveRun): RunnerState {
  return {
    status: "running",
    executionId: run.executionId,
    model: run.model,
    response: run.response,
    startedAt: run.startedAt,
  };
}

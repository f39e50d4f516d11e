import { onNextBeat } from "./beat";
import type { RunHandlers, RunnerClient } from "./client";
import { errorText } from "../bridge/errorText";
import { thinkingOption, turnsAsMessages } from "./requestShape";
import { CUT_PROMPT_MESSAGE, describedFields, keptPrompt, keptTurns, settingsOfRecord, type RunDescription } from "./historyRecord";
import type { ExecutionRecord, PromptMessage, PromptOptions, RunnerSettings, RunnerState, Turn } from "./types";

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
  /** Sent instead of the prompt: a conversation written in the note, or the prompt cache's parts. */
  messages?: PromptMessage[] | null;
  /** The conversation the messages hold, when the note is one. */
  turns?: Turn[] | null;
}

export interface FrameScheduler {
  request(callback: () => void): unknown;
  cancel(handle: unknown): void;
}

export interface RunControllerOptions {
  client: Pick<RunnerClient, "hasApiKey" | "runPrompt"> & Partial<Pick<RunnerClient, "cancelPrompt" | "canRun">>;
  frames?: FrameScheduler;
  now?: () => number;
  makeId?: () => string;
}

export interface RunController {
  onRunPrompt(): Promise<void>;
  onRetry(): Promise<void>;
  /** Runs a history entry again, exactly as it was sent. */
  onRepeat(record: ExecutionRecord): Promise<void>;
  /** Sends a follow-up after the finished answer: the whole conversation so far, then `text`. */
  onReply(text: string): Promise<void>;
  /** Asks the model to go on with an answer cut by the token limit, and appends what follows. */
  onContinue(): Promise<void>;
  /** Forgets the conversation: the next run starts from the note. */
  onNewConversation(): void;
  /**
   * Stops the live execution: the host ends its transfer, what has arrived
   * stays shown and goes to the history marked as stopped.
   */
  onStop(): void;
  /** Releases the live execution's subscriptions; the controller stays usable. */
  dispose(): void;
}

/** What one launch sends, and where its answer goes. */
interface Launch {
  /** The prompt as the history shows it: the note's, or a conversation's first. */
  prompt: string;
  /** What goes to the host: the plain prompt or the messages. */
  send: string | PromptMessage[];
  settings: RunnerSettings | null;
  description: RunDescription | null;
  /** The conversation's turns this run answers (the last is the user's, or the assistant's being continued). */
  turns: Turn[] | null;
  /** The history entry the conversation keeps updating. */
  conversationId: string | null;
  /** The answer being continued: the new text is appended to it. */
  prefix: string;
}

/** An execution whose reports the panel still follows. */
interface LiveRun {
  executionId: string;
  model: string;
  launch: Launch;
  startedAt: number;
  response: string;
  thinking: string;
  stop: (() => void) | null;
  abandoned: AbortController;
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
  // Only what is turned on is sent: a plain run's options stay as they were.
  const thinking = thinkingOption(settings);
  if (thinking) options.thinking = thinking;
  if (settings.promptCache === true && options.system !== undefined) options.cacheSystem = true;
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
  let lastLaunch: Launch | null = null;
  /** The finished conversation a reply or a continuation goes on from (its turns whole, not as stored). */
  let conversation: { id: string; turns: Turn[]; launch: Launch; stopReason: string | null } | null = null;
  let frame: unknown = null;

  // A model of a provider that needs no key can always run.
  async function keyStored(model: string = host.getSettings().model): Promise<boolean> {
    try {
      return (await (client.canRun ? client.canRun(model) : client.hasApiKey(PROVIDER))) === true;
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

  /** Every turn once the answer is in: a continued answer replaces the turn it continued. */
  function finalTurns(run: LiveRun): Turn[] | null {
    const { turns, prefix } = run.launch;
    if (!turns) return null;
    const answered = prefix !== "" && turns.at(-1)?.role === "assistant" ? turns.slice(0, -1) : turns;
    return [...answered, { role: "assistant", content: run.response }];
  }

  function finish(
    run: LiveRun,
    outcome: Pick<ExecutionRecord, "stats"> | Pick<ExecutionRecord, "errorMessage"> | Pick<ExecutionRecord, "stopped">,
  ) {
    cancelFlush();
    live = null;
    const { launch } = run;
    const turns = finalTurns(run);
    const id = launch.conversationId ?? run.executionId;
    const kept = launch.description || turns ? keptPrompt(launch.prompt) : { prompt: launch.prompt };
    const keptThread = turns ? keptTurns(turns) : null;
    const record: ExecutionRecord = {
      id,
      model: run.model,
      ...kept,
      response: run.response,
      ...outcome,
      startedAt: run.startedAt,
      ...(launch.description ? describedFields(launch.description) : {}),
      ...(keptThread ? { turns: keptThread.turns } : {}),
      ...(kept.promptCut || keptThread?.cut ? { promptCut: true } : {}),
      ...(run.thinking !== "" ? { thinking: run.thinking } : {}),
    };
    // A conversation is one entry: each turn replaces it at the top.
    host.setHistory((history) => [record, ...history.filter((r) => r.id !== id)].slice(0, HISTORY_LIMIT));
    host.setRunnerState("errorMessage" in outcome ? { status: "error", execution: record } : { status: "done", execution: record });
    conversation = {
      id,
      turns: turns ?? [
        { role: "user", content: launch.prompt },
        { role: "assistant", content: run.response },
      ],
      launch,
      stopReason: "stats" in outcome ? (outcome.stats?.stopReason ?? null) : null,
    };
    run.stop?.();
    run.stop = null;
  }

  async function launch(request: Launch) {
    abandonLive();
    host.setViewedHistoryId(null);
    lastLaunch = request;
    const settings = request.settings ?? host.getSettings();
    const run: LiveRun = {
      executionId: makeId(),
      model: settings.model,
      launch: request,
      startedAt: now(),
      response: request.prefix,
      thinking: "",
      stop: null,
      abandoned: new AbortController(),
    };
    live = run;
    host.setRunnerState(runningState(run));

    const handlers: RunHandlers = {
      onDelta: (payload) => {
        if (live !== run || typeof payload?.text !== "string") return;
        run.response += payload.text;
        scheduleFlush();
      },
      onThinking: (text) => {
        if (live !== run || typeof text !== "string") return;
        run.thinking += text;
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
      stop = await client.runPrompt(run.executionId, PROVIDER, run.model, request.send, options, handlers, run.abandoned.signal);
    } catch (e) {
      if (live !== run) return;
      cancelFlush();
      live = null;
      host.setRunnerState({
        status: "error",
        execution: { id: run.executionId, model: run.model, prompt: request.prompt, response: "", errorMessage: errorText(e), startedAt: run.startedAt },
      });
      return;
    }
    // Finished or overtaken while subscribing: nothing is listening any more.
    if (live === run) run.stop = stop;
    else stop();
  }

  function fromPrepared(text: string, prepared: PreparedRun | null): Launch {
    if (!prepared) return { prompt: text, send: text, settings: null, description: null, turns: null, conversationId: null, prefix: "" };
    return {
      prompt: prepared.prompt,
      send: prepared.messages ?? prepared.prompt,
      settings: prepared.settings,
      description: prepared.description,
      turns: prepared.turns ?? null,
      conversationId: null,
      prefix: "",
    };
  }

  /** A launch that goes on from the finished conversation with `turns`. */
  function following(turns: Turn[], prefix: string): Launch | null {
    const current = conversation;
    if (!current) return null;
    const base = current.launch;
    return {
      prompt: base.prompt,
      send: turnsAsMessages(turns),
      settings: base.settings,
      description: base.description,
      turns,
      conversationId: current.id,
      prefix,
    };
  }

  return {
    async onRunPrompt() {
      const text = host.getText();
      if (text.trim() === "") {
        host.showToast(EMPTY_EDITOR_TOAST);
        return;
      }
      const prepared = host.prepareRun?.(text) ?? null;
      if (!(await keyStored(prepared && !("error" in prepared) ? prepared.settings.model : undefined))) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      if (prepared && "error" in prepared) {
        host.showRunner();
        host.showToast(prepared.error);
        return;
      }
      host.showRunner();
      conversation = null;
      await launch(fromPrepared(text, prepared));
    },

    async onRetry() {
      const request = lastLaunch;
      if (!request) return;
      if (!(await keyStored(request.settings?.model))) {
        host.openSettings();
        return;
      }
      // Sent again as it was sent; a plain run takes the current settings.
      await launch(request);
    },

    async onRepeat(record) {
      if (record.promptCut === true) {
        host.showToast(CUT_PROMPT_MESSAGE);
        return;
      }
      if (!(await keyStored(record.model))) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      const settings = settingsOfRecord(record) ?? { ...host.getSettings(), model: record.model };
      const description = { notePath: record.notePath ?? null, settings, variables: record.variables ?? {} };
      // A conversation is repeated up to its last question.
      const turns = record.turns && record.turns.at(-1)?.role === "assistant" ? record.turns.slice(0, -1) : (record.turns ?? null);
      conversation = null;
      host.showRunner();
      await launch({
        prompt: record.prompt,
        send: turns ? turnsAsMessages(turns) : record.prompt,
        settings,
        description,
        turns,
        conversationId: null,
        prefix: "",
      });
    },

    async onReply(text) {
      const current = conversation;
      if (!current || text.trim() === "" || live) return;
      if (!(await keyStored(current.launch.settings?.model))) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      const request = following([...current.turns, { role: "user", content: text }], "");
      if (request) await launch(request);
    },

    async onContinue() {
      const current = conversation;
      if (!current || live || current.turns.at(-1)?.role !== "assistant") return;
      if (!(await keyStored(current.launch.settings?.model))) {
        host.openSettings();
        host.showToast(MISSING_KEY_TOAST);
        return;
      }
      const answer = current.turns.at(-1)!.content.trimEnd();
      const request = following([...current.turns.slice(0, -1), { role: "assistant", content: answer }], answer);
      if (request) await launch(request);
    },

    onNewConversation() {
      if (live) return;
      conversation = null;
      lastLaunch = null;
      host.setViewedHistoryId(null);
      host.setRunnerState({ status: "idle" });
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
  const state: RunnerState = {
    status: "running",
    executionId: run.executionId,
    model: run.model,
    response: run.response,
    startedAt: run.startedAt,
  };
  // The earlier turns, without the one being answered or continued.
  const { turns, prefix } = run.launch;
  if (turns) state.turns = prefix !== "" ? turns.slice(0, -1) : turns;
  if (run.thinking !== "") state.thinking = run.thinking;
  return state;
}

import type { ExecutionRecord, ExecutionStats, RunnerState, Turn } from "./types";

export type ViewKind = "idle" | "running" | "done" | "error";

export type RunnerView =
  | { kind: "idle" }
  | {
      kind: Exclude<ViewKind, "idle">;
      response: string;
      model: string;
      startedAt: number;
      stats?: ExecutionStats;
      errorMessage?: string;
      stopped?: boolean;
      /** The conversation's turns before this answer. */
      earlier?: Turn[];
      thinking?: string;
      /** Every turn, this answer included: what "Inserisci conversazione" writes. */
      turns?: Turn[];
    };

/** A viewed history entry wins over the live state. */
export function selectView(state: RunnerState, viewing: ExecutionRecord | null): RunnerView {
  if (viewing) return fromRecord(viewing.errorMessage != null ? "error" : "done", viewing);
  switch (state.status) {
    case "idle":
      return { kind: "idle" };
    case "running":
      return {
        kind: "running",
        response: state.response,
        model: state.model,
        startedAt: state.startedAt,
        ...(state.turns && state.turns.length > 1 ? { earlier: state.turns } : {}),
        ...(state.thinking ? { thinking: state.thinking } : {}),
      };
    case "done":
    case "error":
      return fromRecord(state.status, state.execution);
  }
}

function fromRecord(kind: "done" | "error", record: ExecutionRecord): RunnerView {
  return {
    kind,
    response: record.response ?? "",
    model: record.model,
    startedAt: record.startedAt,
    stats: record.stats,
    errorMessage: record.errorMessage,
    stopped: record.stopped === true,
    // The turns before the answer shown, its question included, once there is more than one question.
    ...(record.turns && record.turns.length > 2 ? { earlier: record.turns.slice(0, -1) } : {}),
    ...(record.turns ? { turns: record.turns } : {}),
    ...(record.thinking ? { thinking: record.thinking } : {}),
  };
}

/** What a finished answer says about how it ended, beyond done or error. */
export function answerEnding(stats: ExecutionStats | undefined): "truncated" | "refused" | null {
  if (stats?.stopReason === "max_tokens") return "truncated";
  if (stats?.stopReason === "refusal") return "refused";
  return null;
}

export const TRUNCATED_TEXT = "Risposta troncata: limite di token raggiunto";
export const REFUSED_TEXT = "Il modello ha rifiutato la richiesta.";

export function elapsedMs(kind: ViewKind, startedAt: number, stats: ExecutionStats | undefined, now: number): number {
  if (kind === "done" && stats) return stats.durationMs;
  return Math.max(0, now - startedAt);
}

/** 3.4s below ten seconds, whole seconds from there on. */
export function formatElapsed(ms: number): string {
  return (ms / 1000).toFixed(ms < 10_000 ? 1 : 0) + "s";
}

export function formatDuration(ms: number): string {
  return (ms / 1000).toFixed(1) + "s";
}

const italianNumber = new Intl.NumberFormat("it-IT");

export function formatTokens(count: number): string {
  return italianNumber.format(count);
}

/** Hours and minutes of a start time, two digits each (14:05). */
export function formatClock(epochMs: number): string {
  return new Date(epochMs).toLocaleTimeString("it-IT", { hour: "2-digit", minute: "2-digit" });
}

/** First line of a history entry: its prompt's opening, marked when the run failed. */
export function historyItemTitle(record: ExecutionRecord): string {
  const firstLine = (record.prompt ?? "").split("\n", 1)[0];
  const opening = Array.from(firstLine).slice(0, 40).join("");
  const mark = record.errorMessage != null ? "⊘ " : record.stopped === true ? "■ " : "";
  return mark + (opening === "" ? "(prompt vuoto)" : opening);
}

export const STICK_DISTANCE_PX = 40;

/** Whether a scrolled body is close enough to its end to keep following new text. */
export function isNearBottom(el: { scrollHeight: number; clientHeight: number; scrollTop: number }): boolean {
  return el.scrollHeight - el.clientHeight - el.scrollTop < STICK_DISTANCE_PX;
}

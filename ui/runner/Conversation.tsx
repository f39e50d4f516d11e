import { ArrowDownToLine, Brain, MessageSquarePlus, Send, TriangleAlert } from "lucide-react";
import { memo, useState } from "react";
import { conversationMarkdown } from "./conversationMarkdown";
import type { MarkdownComponent } from "./markdownComponent";
import { answerEnding, REFUSED_TEXT, TRUNCATED_TEXT } from "./runnerView";
import type { ExecutionStats, Turn } from "./types";

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40";

/** The conversation's earlier turns, above the answer being shown. */
export const ConversationThread = memo(function ConversationThread({ turns, Markdown }: { turns: Turn[]; Markdown: MarkdownComponent }) {
  return (
    <ol aria-label="Conversazione" className="border-b border-zinc-800/70">
      {turns.map((turn, i) => (
        <li key={i} data-turn={turn.role} className={turn.role === "user" ? "bg-zinc-900/60 px-4 py-2" : "opacity-80"}>
          <div className={turn.role === "user" ? "mb-1 text-[10px] font-semibold uppercase tracking-wide text-emerald-400" : "px-4 pt-2 text-[10px] font-semibold uppercase tracking-wide text-zinc-400"}>
            {turn.role === "user" ? "Tu" : "Modello"}
          </div>
          {turn.role === "user" ? <div className="whitespace-pre-wrap break-words text-sm text-zinc-200">{turn.content}</div> : <Markdown source={turn.content} />}
        </li>
      ))}
    </ol>
  );
});

/** The model's reasoning, collapsed above its answer. */
export function ThinkingSection({ text }: { text: string }) {
  return (
    <details data-testid="runner-thinking" className="mx-4 mt-3 rounded-md border border-zinc-800 bg-zinc-900/50">
      <summary className="flex cursor-pointer select-none items-center gap-1.5 px-3 py-1.5 text-xs text-zinc-400 hover:text-zinc-200">
        <Brain size={13} />
        Ragionamento
      </summary>
      <div className="max-h-64 overflow-y-auto whitespace-pre-wrap break-words border-t border-zinc-800 px-3 py-2 font-mono text-[11px] text-zinc-400">
        {text}
      </div>
    </details>
  );
}

/** How an answer ended when it did not simply finish: cut by the token limit, or refused. */
export function AnswerEnding({ stats, onContinue }: { stats?: ExecutionStats; onContinue?(): void }) {
  const ending = answerEnding(stats);
  if (ending === null) return null;
  if (ending === "truncated") {
    return (
      <div role="status" data-ending="truncated" className="mx-4 my-3 flex items-center gap-2 rounded-md border border-amber-900/60 bg-amber-950/30 px-3 py-2 text-xs text-amber-200">
        <TriangleAlert size={13} className="shrink-0" />
        <span className="flex-1">{TRUNCATED_TEXT}</span>
        {onContinue && (
          <button type="button" className={buttonClass} onClick={onContinue}>
            Continua
          </button>
        )}
      </div>
    );
  }
  return (
    <div role="status" data-ending="refused" className="mx-4 my-3 rounded-md border border-red-900/50 bg-red-950/30 px-3 py-2 text-xs text-red-200">
      <div className="flex items-center gap-2 font-medium">
        <TriangleAlert size={13} className="shrink-0" />
        {REFUSED_TEXT}
      </div>
      {stats?.stopExplanation && <p data-testid="refusal-explanation" className="mt-1 whitespace-pre-wrap text-red-200/80">{stats.stopExplanation}</p>}
    </div>
  );
}

export interface ReplyBoxProps {
  /** Every turn so far, the answer included, when the run is a conversation. */
  turns?: Turn[];
  canReply: boolean;
  onReply(text: string): void;
  onNewConversation?(): void;
  onInsertBelow(text: string): void;
}

/** Below a finished answer: the follow-up question, a fresh start, the conversation into the note. */
export function ReplyBox({ turns, canReply, onReply, onNewConversation, onInsertBelow }: ReplyBoxProps) {
  const [text, setText] = useState("");
  const send = () => {
    if (text.trim() === "") return;
    onReply(text);
    setText("");
  };
  return (
    <div className="border-t border-zinc-800 px-3 py-2">
      <div className="flex items-end gap-2">
        <textarea
          aria-label="Rispondi"
          placeholder="Rispondi…"
          rows={Math.min(6, Math.max(1, text.split("\n").length))}
          value={text}
          disabled={!canReply}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            // Enter sends, Shift+Enter starts a new line.
            if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              send();
            }
          }}
          className="min-w-0 flex-1 resize-none rounded-md border border-zinc-800 bg-zinc-950 px-2 py-1.5 text-xs text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none"
        />
        <button type="button" title="Invia la risposta (Invio)" aria-label="Invia" disabled={text.trim() === ""} onClick={send} className={buttonClass}>
          <Send size={13} />
        </button>
      </div>
      <div className="mt-1.5 flex flex-wrap gap-2">
        {onNewConversation && (
          <button type="button" className={buttonClass} onClick={onNewConversation}>
            <MessageSquarePlus size={13} />
            Nuova conversazione
          </button>
        )}
        {turns && (
          <button type="button" className={buttonClass} title="Inserisce la conversazione nell'editor, un titolo per turno" onClick={() => onInsertBelow(conversationMarkdown(turns))}>
            <ArrowDownToLine size={13} />
            Inserisci conversazione
          </button>
        )}
      </div>
    </div>
  );
}

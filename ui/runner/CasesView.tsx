import { ClipboardPaste, Copy, Play, Plus, RotateCcw, Square, Trash2 } from "lucide-react";
import { memo, useState } from "react";
import { parsePastedCases } from "./caseTable";
import { GroupControls } from "./TotalCost";
import { costText } from "./models";
import { useProviderDirectory } from "./providersContext";
import type { TestCase } from "./noteRunData";
import { formatDuration, formatTokens } from "./runnerView";
import type { RunStore } from "./runStore";
import { useRunEntry, useRunGroup } from "./useRunEntry";
import { VariableField } from "./VariableField";

export interface CasesViewProps {
  store: RunStore;
  variables: readonly string[];
  cases: readonly TestCase[];
  onChangeCases(cases: TestCase[]): void;
  onRunAll(): void;
  onRunCase(testCase: TestCase): void;
  onStop(runId: string): void;
  onStopAll(): void;
  makeId(): string;
  showToast(message: string): void;
}

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40";
const iconButton = "rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-100 disabled:opacity-30";

/** The note's test cases: one value set per row, each row's last answer beside it. */
export function CasesView(props: CasesViewProps) {
  const { store, variables, cases, onChangeCases } = props;
  const group = useRunGroup(store, "cases");
  const [pasting, setPasting] = useState(false);
  const [pasted, setPasted] = useState("");

  // The latest run of each case in the group on screen.
  const runOfCase = new Map<string, string>();
  for (const id of group?.runIds ?? []) {
    const caseId = store.run(id)?.caseId;
    if (caseId) runOfCase.set(caseId, id);
  }

  const addRows = () => {
    const parsed = parsePastedCases(pasted);
    if (!parsed || parsed.rows.length === 0) {
      props.showToast("Nessuna riga da aggiungere: incolla una tabella CSV o TSV con i nomi delle variabili nella prima riga.");
      return;
    }
    const unknown = parsed.names.filter((n) => n !== "" && !variables.includes(n));
    onChangeCases([...cases, ...parsed.rows.map((values) => ({ id: props.makeId(), values }))]);
    setPasted("");
    setPasting(false);
    props.showToast(
      `${parsed.rows.length === 1 ? "Aggiunto 1 caso" : `Aggiunti ${parsed.rows.length} casi`}` +
        (unknown.length > 0 ? `; colonne senza variabile nella nota: ${unknown.join(", ")}.` : "."),
    );
  };

  const setValue = (i: number, name: string, value: string) =>
    onChangeCases(cases.map((c, j) => (j === i ? { ...c, values: { ...c.values, [name]: value } } : c)));

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-wrap items-center gap-2 border-b border-zinc-800 px-3 py-2">
        <button
          type="button"
          className={buttonClass}
          onClick={() => onChangeCases([...cases, { id: props.makeId(), values: Object.fromEntries(variables.map((v) => [v, ""])) }])}
        >
          <Plus size={13} />
          Aggiungi caso
        </button>
        <button type="button" className={buttonClass} aria-expanded={pasting} onClick={() => setPasting((p) => !p)}>
          <ClipboardPaste size={13} />
          Incolla CSV/TSV
        </button>
        <button type="button" className={buttonClass + " border-emerald-800 text-emerald-200"} disabled={cases.length === 0} onClick={props.onRunAll}>
          <Play size={13} />
          Esegui tutti i casi
        </button>
        {group && <GroupControls store={store} runIds={group.runIds} onStopAll={props.onStopAll} />}
      </div>
      {pasting && (
        <div className="border-b border-zinc-800 px-3 py-2">
          <textarea
            aria-label="Righe CSV o TSV"
            rows={4}
            value={pasted}
            onChange={(e) => setPasted(e.target.value)}
            placeholder={`${variables.join("\t") || "nome"}\nvalore…`}
            className="w-full resize-y rounded border border-zinc-800 bg-zinc-950 px-2 py-1 font-mono text-[11px] text-zinc-100 placeholder:text-zinc-400 focus:border-emerald-600 focus:outline-none"
          />
          <button type="button" className={buttonClass + " mt-1.5"} onClick={addRows}>
            Aggiungi righe
          </button>
        </div>
      )}
      <div className="min-h-0 flex-1 overflow-auto">
        {cases.length === 0 ? (
          <p className="px-4 py-6 text-center text-xs text-zinc-400">
            {variables.length === 0
              ? "La nota non ha variabili: scrivi {{nome}} nel testo per provarla con valori diversi."
              : "Nessun caso: aggiungine uno o incolla una tabella con le colonne " + variables.join(", ") + "."}
          </p>
        ) : (
          <table className="w-full table-fixed border-collapse text-xs" aria-label="Casi di prova">
            <thead className="sticky top-0 z-10 bg-zinc-950">
              <tr className="text-left text-[10px] uppercase tracking-wide text-zinc-400">
                <th className="w-8 px-2 py-1 font-semibold">#</th>
                {variables.map((name) => (
                  <th key={name} className="px-2 py-1 font-mono font-semibold normal-case text-emerald-300">
                    {name}
                  </th>
                ))}
                <th className="w-[40%] px-2 py-1 font-semibold">Risposta</th>
                <th className="w-[5.5rem] px-2 py-1 font-semibold">
                  <span className="sr-only">Azioni</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {cases.map((testCase, i) => (
                <tr key={testCase.id} data-testid="case-row" className="border-t border-zinc-800 align-top">
                  <td className="px-2 py-1.5 font-mono text-zinc-400">{i + 1}</td>
                  {variables.map((name) => (
                    <td key={name} className="px-1 py-1">
                      <VariableField
                        compact
                        name={name}
                        label={`${name}, caso ${i + 1}`}
                        value={Object.hasOwn(testCase.values, name) ? testCase.values[name] : ""}
                        onChange={(value) => setValue(i, name, value)}
                      />
                    </td>
                  ))}
                  <td className="px-2 py-1.5">
                    <CaseResult store={store} runId={runOfCase.get(testCase.id)} />
                  </td>
                  <td className="px-1 py-1">
                    <CaseActions
                      store={store}
                      runId={runOfCase.get(testCase.id)}
                      index={i + 1}
                      onRun={() => props.onRunCase(testCase)}
                      onStop={props.onStop}
                      onDuplicate={() => onChangeCases([...cases.slice(0, i + 1), { id: props.makeId(), values: { ...testCase.values } }, ...cases.slice(i + 1)])}
                      onRemove={() => onChangeCases(cases.filter((c) => c.id !== testCase.id))}
                    />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
    </div>
  );
}

/** A row's answer and stats; subscribes to the row's run alone. */
const CaseResult = memo(function CaseResult({ store, runId }: { store: RunStore; runId: string | undefined }) {
  const run = useRunEntry(store, runId);
  const directory = useProviderDirectory();
  if (!run) return <span className="text-zinc-400">—</span>;
  return (
    <div data-testid="case-result" data-run-status={run.status}>
      {run.status === "error" ? (
        <p className="whitespace-pre-wrap break-words text-red-300">{run.errorMessage}</p>
      ) : (
        <div data-testid="case-answer" className="max-h-40 overflow-y-auto whitespace-pre-wrap break-words text-zinc-200">
          {run.response || (run.status === "waiting" ? "in attesa…" : run.status === "running" ? "…" : "")}
        </div>
      )}
      {run.stats && (
        <div data-testid="case-stats" className="mt-1 font-mono text-[10px] text-zinc-400">
          {formatTokens(run.stats.inputTokens)} in · {formatTokens(run.stats.outputTokens)} out · {formatDuration(run.stats.durationMs)} ·{" "}
          <span className="text-emerald-400">{costText(run.settings.model, run.stats, directory)}</span>
        </div>
      )}
      {run.stopped && <div className="mt-1 text-[10px] text-zinc-400">interrotta</div>}
    </div>
  );
});

function CaseActions(props: {
  store: RunStore;
  runId: string | undefined;
  index: number;
  onRun(): void;
  onStop(runId: string): void;
  onDuplicate(): void;
  onRemove(): void;
}) {
  const run = useRunEntry(props.store, props.runId);
  const busy = run?.status === "running" || run?.status === "waiting";
  return (
    <div className="flex flex-wrap gap-0.5">
      {busy ? (
        <button type="button" className={iconButton} title="Interrompi" aria-label={`Interrompi il caso ${props.index}`} onClick={() => props.onStop(run.id)}>
          <Square size={12} />
        </button>
      ) : (
        <button type="button" className={iconButton} title="Esegui" aria-label={`Esegui il caso ${props.index}`} onClick={props.onRun}>
          {run ? <RotateCcw size={12} /> : <Play size={12} />}
        </button>
      )}
      <button type="button" className={iconButton} title="Duplica" aria-label={`Duplica il caso ${props.index}`} onClick={props.onDuplicate}>
        <Copy size={12} />
      </button>
      <button type="button" className={iconButton} title="Rimuovi" aria-label={`Rimuovi il caso ${props.index}`} onClick={props.onRemove}>
        <Trash2 size={12} />
      </button>
    </div>
  );
}

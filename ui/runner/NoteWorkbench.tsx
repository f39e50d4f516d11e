import { useCallback, type ReactNode } from "react";
import { CasesView } from "./CasesView";
import { CompareView } from "./CompareView";
import type { TestCase } from "./noteRunData";
import { RunPrelude } from "./RunPrelude";
import type { MarkdownComponent } from "./markdownComponent";
import { useNoteRun, useNoteRunData } from "./useNoteRun";
import type { WorkbenchModel } from "./useWorkbench";
import type { RunnerSettings } from "./types";

export type WorkbenchTab = "run" | "cases" | "compare";

export const WORKBENCH_TABS: readonly { id: WorkbenchTab; label: string }[] = [
  { id: "run", label: "Esecuzione" },
  { id: "cases", label: "Casi di prova" },
  { id: "compare", label: "Confronta modelli" },
];

export interface NoteWorkbenchProps {
  model: WorkbenchModel;
  defaults: RunnerSettings;
  notePath: string | null;
  recount: number;
  tab: WorkbenchTab;
  onTab(tab: WorkbenchTab): void;
  Markdown: MarkdownComponent;
  onCopy(): void;
  onReplaceDocument(text: string): void;
  onInsertBelow(text: string): void;
  /** The single run's view, shown on the first tab. */
  children: ReactNode;
}

const tabClass = (selected: boolean) =>
  selected
    ? "border-b-2 border-emerald-500 px-2.5 py-1.5 text-xs font-medium text-zinc-100"
    : "border-b-2 border-transparent px-2.5 py-1.5 text-xs text-zinc-400 hover:text-zinc-200";

/** The note's side of the runner: its settings, variables and token count, and the three ways to run it. */
export function NoteWorkbench(props: NoteWorkbenchProps) {
  const { model, defaults, notePath, tab } = props;
  const data = useNoteRunData(model.noteRuns, notePath);
  const { run, count } = useNoteRun({ source: model.source, defaults, data, client: model.client, counting: true, recount: props.recount });
  const onValueChange = useCallback(
    (name: string, value: string) => {
      if (notePath !== null) model.noteRuns.setValue(notePath, name, value);
    },
    [model, notePath],
  );
  const onChangeCases = useCallback(
    (cases: TestCase[]) => {
      if (notePath !== null) model.noteRuns.setCases(notePath, cases);
    },
    [model, notePath],
  );
  const settings = run?.settings ?? defaults;

  return (
    <>
      <RunPrelude run={run} values={data.values} count={count} onValueChange={onValueChange} />
      <div role="tablist" aria-label="Modalità del runner" className="flex shrink-0 gap-1 border-b border-zinc-800 px-2">
        {WORKBENCH_TABS.map((t) => (
          <button key={t.id} type="button" role="tab" aria-selected={tab === t.id} onClick={() => props.onTab(t.id)} className={tabClass(tab === t.id)}>
            {t.label}
          </button>
        ))}
      </div>
      {tab === "run" && props.children}
      {tab === "cases" && (
        <CasesView
          store={model.runStore}
          variables={run?.variables ?? []}
          cases={data.cases}
          onChangeCases={onChangeCases}
          onRunAll={() => void model.runAllCases()}
          onRunCase={(c) => void model.runCase(c)}
          onStop={model.stopRun}
          onStopAll={model.stopCases}
          makeId={model.makeId}
          showToast={model.showToast}
        />
      )}
      {tab === "compare" && (
        <CompareView
          // A new note starts from its own settings.
          key={notePath ?? ""}
          store={model.runStore}
          settings={settings}
          onCompare={(slots) => void model.compare(slots)}
          onStopAll={model.stopCompare}
          onStop={model.stopRun}
          onRerun={model.rerun}
          onCopy={props.onCopy}
          onReplaceDocument={props.onReplaceDocument}
          onInsertBelow={props.onInsertBelow}
          Markdown={props.Markdown}
        />
      )}
    </>
  );
}

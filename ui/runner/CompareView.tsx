import { Columns3, Plus, X } from "lucide-react";
import { useState } from "react";
import { GroupControls } from "./TotalCost";
import { splitModelRef } from "./providers";
import { useProviderDirectory } from "./providersContext";
import { UserProviderOptions } from "./UserProviderOptions";
import { providerCatalogue } from "./catalogue";
import { initialSlots, MAX_COMPARE_SLOTS, type CompareSlot } from "./compareSlots";
import { RunColumn } from "./RunColumn";
import type { MarkdownComponent } from "./markdownComponent";
import type { RunStore } from "./runStore";
import type { RunnerSettings } from "./types";
import { useRunGroup } from "./useRunEntry";

export interface CompareViewProps {
  store: RunStore;
  /** The note's settings: what each slot starts from. */
  settings: RunnerSettings;
  onCompare(slots: CompareSlot[]): void;
  onStopAll(): void;
  onStop(runId: string): void;
  onRerun(runId: string): void;
  onCopy(): void;
  onReplaceDocument(text: string): void;
  onInsertBelow(text: string): void;
  Markdown: MarkdownComponent;
}

const buttonClass =
  "inline-flex items-center gap-1.5 rounded-md border border-zinc-800 bg-zinc-900 px-2.5 py-1 text-xs text-zinc-200 hover:bg-zinc-800 disabled:cursor-not-allowed disabled:opacity-40";
const fieldClass = "rounded border border-zinc-800 bg-zinc-950 px-1.5 py-1 text-xs text-zinc-100 focus:border-emerald-600 focus:outline-none";

export function CompareView(props: CompareViewProps) {
  const { store, settings } = props;
  const [slots, setSlots] = useState<CompareSlot[]>(() => initialSlots(settings));
  const group = useRunGroup(store, "compare");
  const directory = useProviderDirectory();
  const setSlot = (i: number, slot: CompareSlot) => setSlots((all) => all.map((s, j) => (j === i ? slot : s)));

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="space-y-1.5 border-b border-zinc-800 px-3 py-2">
        {slots.map((slot, i) => (
          <div key={i} className="flex items-center gap-2" role="group" aria-label={`Modello ${i + 1}`}>
            <select
              aria-label={`Modello ${i + 1}`}
              value={slot.model}
              onChange={(e) => setSlot(i, { ...slot, model: e.target.value })}
              className={fieldClass + " min-w-0 flex-1"}
            >
              {providerCatalogue.map((provider) => (
                <optgroup key={provider.id} label={provider.name}>
                  {provider.models.map((model) => (
                    <option key={model.id} value={model.id}>
                      {model.name}
                    </option>
                  ))}
                </optgroup>
              ))}
              <UserProviderOptions providers={directory.user} />
              {!providerCatalogue.some((p) => p.models.some((m) => m.id === slot.model)) && !directory.find(splitModelRef(slot.model).provider) && (
                <option value={slot.model}>{slot.model}</option>
              )}
            </select>
            <label className="flex items-center gap-1 text-[11px] text-zinc-400">
              temperatura
              <input
                type="number"
                aria-label={`Temperatura ${i + 1}`}
                min={0}
                max={1}
                step={0.1}
                value={slot.temperature}
                onChange={(e) => {
                  const t = Number(e.target.value);
                  if (e.target.value !== "" && t >= 0 && t <= 1) setSlot(i, { ...slot, temperature: t });
                }}
                className={fieldClass + " w-16"}
              />
            </label>
            <button
              type="button"
              title="Togli questo modello"
              aria-label={`Togli il modello ${i + 1}`}
              disabled={slots.length <= 2}
              onClick={() => setSlots((all) => all.filter((_, j) => j !== i))}
              className="rounded p-1 text-zinc-400 hover:bg-zinc-800 hover:text-zinc-200 disabled:opacity-30"
            >
              <X size={13} />
            </button>
          </div>
        ))}
        <div className="flex flex-wrap items-center gap-2 pt-1">
          <button
            type="button"
            className={buttonClass}
            disabled={slots.length >= MAX_COMPARE_SLOTS}
            onClick={() => setSlots((all) => [...all, { ...all[all.length - 1] }])}
          >
            <Plus size={13} />
            Aggiungi modello
          </button>
          <button type="button" className={buttonClass + " border-emerald-800 text-emerald-200"} onClick={() => props.onCompare(slots)}>
            <Columns3 size={13} />
            Avvia confronto
          </button>
          {group && <GroupControls store={store} runIds={group.runIds} onStopAll={props.onStopAll} />}
        </div>
      </div>
      {group ? (
        <div className="grid min-h-0 flex-1" style={{ gridTemplateColumns: `repeat(${group.runIds.length}, minmax(0, 1fr))` }}>
          {group.runIds.map((id) => (
            <RunColumn
              key={id}
              store={store}
              runId={id}
              Markdown={props.Markdown}
              onStop={props.onStop}
              onRerun={props.onRerun}
              onCopy={props.onCopy}
              onReplaceDocument={props.onReplaceDocument}
              onInsertBelow={props.onInsertBelow}
            />
          ))}
        </div>
      ) : (
        <p className="px-4 py-6 text-center text-xs text-zinc-400">
          Scegli da due a tre modelli (o lo stesso con temperature diverse) e premi «Avvia confronto»: le risposte arrivano affiancate.
        </p>
      )}
    </div>
  );
}


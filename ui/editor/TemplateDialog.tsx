import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { DialogCloseButton } from "../common/DialogCloseButton";
import { ModalLayer } from "../common/ModalLayer";
import type { PromptTemplate } from "./promptTemplates";
import { extractVariables, fillTemplate } from "./templateFill";

export type TemplateDialogProps = {
  template: PromptTemplate | null;
  onCancel: () => void;
  onSubmit: (text: string) => void;
};

type Values = Record<string, string>;

export function TemplateDialog({ template, onCancel, onSubmit }: TemplateDialogProps) {
  const [values, setValues] = useState<Values>({});
  const firstFieldRef = useRef<HTMLTextAreaElement>(null);

  // Every template starts with empty fields; reset during render so a newly
  // picked template never shows, or submits, the previous one's values.
  const [shown, setShown] = useState(template);
  let current = values;
  if (template !== shown) {
    setShown(template);
    current = {};
    setValues(current);
  }

  const variables = useMemo(() => (template ? extractVariables(template.body) : []), [template]);

  const submit = () => {
    if (template) onSubmit(fillTemplate(template.body, current));
  };

  const latest = useRef({ submit, onCancel });
  useLayoutEffect(() => {
    latest.current = { submit, onCancel };
  });

  useEffect(() => {
    if (!template) return;
    const timer = setTimeout(() => firstFieldRef.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [template]);

  const open = template !== null;
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      if (e.key === "Escape") {
        e.preventDefault();
        latest.current.onCancel();
      } else if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        latest.current.submit();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open]);

  if (!template) return null;

  return (
    <ModalLayer
      kind="dialog"
      labelledBy="template-dialog-title"
      className="w-full max-w-xl max-h-[85vh] flex flex-col rounded-lg border border-zinc-800 bg-zinc-900 shadow-2xl shadow-black/50"
      onDismiss={onCancel}
    >
      <div className="flex items-start justify-between gap-3 px-5 py-3 border-b border-zinc-800">
        <div className="min-w-0">
          <h2 id="template-dialog-title" className="text-sm font-semibold text-zinc-100 truncate">
            {template.name}
          </h2>
          <p className="text-xs text-zinc-400 mt-0.5">{template.description}</p>
        </div>
        <DialogCloseButton onClose={onCancel} />
      </div>
      <div className="flex-1 overflow-y-auto px-5 py-4 space-y-3">
        {variables.length === 0 ? (
          <p className="text-xs text-zinc-400 italic">
            Questo template non ha variabili. Premi <span className="text-zinc-300">Inserisci</span> per inserirlo
            così com'è.
          </p>
        ) : (
          variables.map((name, i) => (
            <label key={name} className="block">
              <span className="block text-xs text-zinc-400 mb-1 font-mono">{`{{${name}}}`}</span>
              <textarea
                ref={i === 0 ? firstFieldRef : undefined}
                rows={3}
                value={Object.hasOwn(current, name) ? current[name] : ""}
                placeholder={`Valore per ${name}…`}
                onChange={(e) => {
                  const text = e.target.value;
                  setValues((v) => ({ ...v, [name]: text }));
                }}
                className="w-full px-3 py-2 rounded-md bg-zinc-950 border border-zinc-800 focus:border-emerald-500/60 focus:ring-1 focus:ring-emerald-500/30 outline-none text-sm text-zinc-100 placeholder:text-zinc-400 resize-y"
              />
            </label>
          ))
        )}
      </div>
      <div className="flex items-center justify-end gap-2 px-5 py-3 border-t border-zinc-800 bg-zinc-900/60">
        <span className="text-[10px] text-zinc-400 font-mono mr-auto">ESC per annullare · ⌘↵ per inserire</span>
        <button
          type="button"
          onClick={onCancel}
          className="px-3 py-1.5 rounded-md text-xs text-zinc-300 hover:bg-zinc-800 transition-colors"
        >
          Annulla
        </button>
        <button
          type="button"
          onClick={submit}
          className="px-3 py-1.5 rounded-md text-xs font-medium bg-emerald-700 hover:bg-emerald-800 text-white transition-colors"
        >
          Inserisci
        </button>
      </div>
    </ModalLayer>
  );
}

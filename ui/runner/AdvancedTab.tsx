export function AdvancedTab() {
  return (
    <div>
      <h3 className="mb-1 text-base font-semibold text-zinc-100">Avanzate</h3>
      <p className="text-xs leading-relaxed text-zinc-400">
        In una fase futura qui troverai opzioni di proxy, timeout di rete, log di debug, gestione dei context-window grandi, e
        altri provider.
      </p>
    </div>
  );
}

import { Sprout } from "lucide-react";

export function App() {
  return (
    <div className="flex h-full items-center justify-center gap-2 bg-zinc-950 text-zinc-100">
      <Sprout size={18} className="text-emerald-500" />
      <h1 className="text-sm font-semibold">Folioray</h1>
    </div>
  );
}

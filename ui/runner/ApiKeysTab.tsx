import { providerCatalogue } from "./catalogue";
import { ProviderKeyPanel } from "./ProviderKeyPanel";

export function ApiKeysTab() {
  return (
    <div className="space-y-4">
      <div>
        <h3 className="mb-1 text-base font-semibold text-zinc-100">Chiavi API</h3>
        <p className="text-xs leading-relaxed text-zinc-400">
          Le chiavi vengono salvate nel <span className="font-medium text-emerald-400">keyring nativo del sistema</span> (Credential
          Manager su Windows, Keychain su macOS, Secret Service su Linux). Non vengono mai memorizzate in chiaro nell'app.
        </p>
      </div>
      {providerCatalogue.map((provider) => (
        <ProviderKeyPanel key={provider.id} providerId={provider.id} providerName={provider.name} />
      ))}
    </div>
  );
}

import { isLocalUrl, modelRef, type ProviderConfig } from "./providers";
import { UNKNOWN_PRICE_TEXT } from "./models";

/** One group of options per user provider, each model named by its reference. */
export function UserProviderOptions({ providers }: { providers: readonly ProviderConfig[] }) {
  return (
    <>
      {providers
        .filter((p) => p.models.length > 0)
        .map((p) => (
          <optgroup key={p.id} label={p.name}>
            {p.models.map((m) => (
              <option key={m.id} value={modelRef(p.id, m.id)}>
                {`${m.name} — ${isLocalUrl(p.baseUrl) ? "locale, $0" : UNKNOWN_PRICE_TEXT}`}
              </option>
            ))}
          </optgroup>
        ))}
    </>
  );
}

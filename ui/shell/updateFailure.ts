import { errorText } from "../bridge/errorText";

// The host's errors open with what failed; the card's title already says it.
const REDUNDANT_OPENINGS = ["Controllo aggiornamenti non riuscito: ", "Download dell'aggiornamento non riuscito: "];

/** The reason an update check or install failed, as its card shows it below the title. */
export function failureReason(error: unknown): string {
  let text = errorText(error).trim();
  for (const opening of REDUNDANT_OPENINGS) {
    if (text.startsWith(opening) && text.length > opening.length) text = text.slice(opening.length).trim();
  }
  if (!text) return "Errore sconosciuto.";
  return text.charAt(0).toUpperCase() + text.slice(1);
}

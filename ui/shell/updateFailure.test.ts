import { describe, expect, it } from "vitest";
import { failureReason } from "./updateFailure";

describe("the reason a failed update shows", () => {
  it.each([
    [
      "drops the check's opening the title already says, and starts with a capital",
      "Controllo aggiornamenti non riuscito: server non raggiungibile (Couldn't connect to server)",
      "Server non raggiungibile (Couldn't connect to server)",
    ],
    [
      "drops the download's opening too",
      "Download dell'aggiornamento non riuscito: Nessun dato dal server per 30 secondi: trasferimento interrotto.",
      "Nessun dato dal server per 30 secondi: trasferimento interrotto.",
    ],
    [
      "keeps a reason that opens otherwise",
      "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
      "Firma dell'aggiornamento non valida: il pacchetto scaricato non corrisponde alla firma",
    ],
    ["keeps an opening with nothing after it", "Controllo aggiornamenti non riuscito: ", "Controllo aggiornamenti non riuscito:"],
    ["reads an Error's message", new Error("rete assente"), "Rete assente"],
    ["names an empty error", "", "Errore sconosciuto."],
  ])("%s", (_name, error, shown) => {
    expect(failureReason(error)).toBe(shown);
  });
});

// Probes of the "Cronologia" dialog and of the host's history for the
// stories about note versions: what the dialog shows, read in one call.
import { hostCall } from "./bridge";
import { waitFor } from "./processes";
import { waitForSnapshot } from "./snapshot";
import type { Session } from "./webdriver";

export interface HistoryRow {
  n: number;
  time: string;
  reason: string;
  size: string;
  selected: boolean;
}

export interface HistoryDialogSnapshot {
  title: string;
  /** The note, as seen from the vault. */
  note: string | null;
  rows: HistoryRow[];
  /** Rows of the deleted notes' list, when it is shown. */
  deleted: { path: string; text: string }[] | null;
  summary: string | null;
  /** The shown version's text, when the "Versione" pane is up. */
  text: string | null;
  /** The two sides of the "Differenze" pane and how many changed spans are marked. */
  diff: { before: string; after: string; marked: number } | null;
  buttons: string[];
}

const VIEW_OF = `const viewOf = (content) => { const t = content && (content.cmTile || content.cmView); return t && ((t.root && t.root.view) || (t.rootView && t.rootView.view)); };`;

export function historyDialog(session: Session): Promise<HistoryDialogSnapshot | null> {
  return session.execute<HistoryDialogSnapshot | null>(`
    ${VIEW_OF}
    const d = document.querySelector('[data-testid="history-dialog"]');
    if (!d) return null;
    const head = d.querySelector("h2");
    const note = head.nextElementSibling && head.nextElementSibling.tagName === "SPAN" ? head.nextElementSibling.textContent : null;
    const rows = [...d.querySelectorAll("[data-history-version]")].map((b) => ({
      n: Number(b.getAttribute("data-history-version")),
      time: b.children[0].textContent,
      reason: b.children[1].textContent,
      size: b.children[2].textContent,
      selected: b.getAttribute("aria-selected") === "true",
    }));
    const deletedList = d.querySelector("[data-deleted-notes]");
    const deleted = deletedList && [...deletedList.querySelectorAll("[data-deleted-note]")].map((b) => ({ path: b.getAttribute("data-deleted-note"), text: b.textContent }));
    const summary = d.querySelector("[data-history-summary]");
    const textView = viewOf(d.querySelector("[data-history-text] .cm-content"));
    const merge = d.querySelector("[data-history-diff] .cm-mergeView");
    let diff = null;
    if (merge) {
      const [a, b] = [...merge.querySelectorAll(".cm-content")].map(viewOf);
      diff = { before: a.state.doc.toString(), after: b.state.doc.toString(), marked: merge.querySelectorAll(".cm-changedText, .cm-deletedText, .cm-insertedText").length };
    }
    return {
      title: head.textContent,
      note,
      rows,
      deleted,
      summary: summary && summary.textContent,
      text: textView ? textView.state.doc.toString() : null,
      diff,
      buttons: [...d.querySelectorAll("button")].map((b) => b.textContent.trim()).filter((t) => t !== ""),
    };`);
}

export function waitForHistoryDialog(
  session: Session,
  what: string,
  accept: (d: HistoryDialogSnapshot) => boolean,
): Promise<HistoryDialogSnapshot> {
  return waitForSnapshot(what, () => historyDialog(session), (d) => d !== null && accept(d)) as Promise<HistoryDialogSnapshot>;
}

/** Clicks the button of the dialog whose text is `label`. */
export async function clickInHistory(session: Session, label: string): Promise<void> {
  await session.click(await session.findButton('[data-testid="history-dialog"]', label));
}

export async function pickVersion(session: Session, n: number): Promise<void> {
  await session.click(await session.find(`[data-history-version="${n}"]`));
}

export async function closeHistory(session: Session): Promise<void> {
  await session.click(await session.find('[data-testid="history-dialog"] button[title="Chiudi (ESC)"]'));
  await waitFor("the history dialog to close", async () => (await historyDialog(session)) === null);
}

export interface HostVersion {
  n: number;
  reason: string;
  chars: number;
}

/** The versions the host keeps for the note at `path`, newest first, with their texts. */
export async function hostVersions(session: Session, path: string): Promise<{ noteId: string | null; versions: (HostVersion & { text: string })[] }> {
  const list = await hostCall(session, "history_list", { path });
  if (!list.ok) throw new Error(list.error);
  const value = list.value as { noteId: string | null; versions: HostVersion[] };
  const versions = [];
  for (const v of value.versions) {
    const read = await hostCall(session, "history_read", { noteId: value.noteId, n: v.n });
    if (!read.ok) throw new Error(read.error);
    versions.push({ ...v, text: (read.value as { text: string }).text });
  }
  return { noteId: value.noteId, versions };
}

// Probes of the runner panel and the settings dialog for stories on the real
// app: what the user sees, read from the page in one script call each.
import type { App } from "./app";
import { clearEditor, editorSnapshot } from "./authoring";
import { launchAtDesk } from "./desk";
import { waitFor } from "./processes";
import { MockProvider } from "./provider";
import { waitForSnapshot } from "./snapshot";
import type { Session } from "./webdriver";

/** The app at its usual size, talking to a loopback provider of its own. */
export async function launchWithProvider(): Promise<{ app: App; provider: MockProvider }> {
  const provider = await MockProvider.start();
  const app = await launchAtDesk({ env: { FOLIORAY_API_URL: provider.url } });
  return { app, provider };
}

/** Replaces the editor's text by typing, as a user starting a new prompt would. */
export async function typePrompt(app: App, text: string): Promise<void> {
  await clearEditor(app.session);
  await app.session.type(text);
  await waitForSnapshot("the typed prompt", () => editorSnapshot(app.session), (s) => s.text === text);
}

export interface RunnerButton {
  label: string;
  disabled: boolean;
}

export interface RunnerSnapshot {
  /** "idle", "running", "done" or "error", from the status line's mark. */
  kind: string;
  model: string | null;
  elapsed: string | null;
  /** The answer as rendered (or the error block's text). */
  body: string;
  errorMessage: string | null;
  stats: string | null;
  cost: string | null;
  buttons: RunnerButton[];
  historyButton: { present: boolean; emerald: boolean };
  scroll: { top: number; height: number; client: number } | null;
}

/** The runner panel as drawn, or null when it is not on screen. */
export function runnerPanel(session: Session): Promise<RunnerSnapshot | null> {
  return session.execute<RunnerSnapshot | null>(`
    const aside = document.querySelector('aside[aria-label="Runner"]');
    if (!aside) return null;
    const mark = aside.querySelector('[data-mark]');
    const idle = aside.textContent.includes('Nessuna esecuzione in corso');
    const elapsed = aside.querySelector('[data-testid="runner-elapsed"]');
    const body = aside.querySelector('[data-testid="runner-body"]');
    const pre = body && (body.querySelector('[data-testid="runner-error"]') || body.querySelector('pre'));
    const stats = aside.querySelector('[data-testid="runner-stats"]');
    const cost = aside.querySelector('[data-testid="runner-cost"]');
    const history = aside.querySelector('button[title="Cronologia esecuzioni"]');
    const footer = body && body.nextElementSibling;
    const buttons = footer ? Array.from(footer.querySelectorAll('button')).map((b) => ({ label: b.textContent.trim(), disabled: b.disabled })) : [];
    return {
      kind: idle ? 'idle' : mark ? mark.getAttribute('data-mark') : 'unknown',
      model: elapsed ? elapsed.previousElementSibling.textContent : null,
      elapsed: elapsed ? elapsed.textContent : null,
      body: body ? body.innerText : '',
      errorMessage: pre ? pre.textContent : null,
      stats: stats ? Array.from(stats.children).slice(0, -1).map((s) => s.textContent).join(' ') : null,
      cost: cost ? cost.textContent : null,
      buttons,
      historyButton: { present: !!history, emerald: !!history && history.dataset.viewingHistory === 'true' },
      scroll: body ? { top: body.scrollTop, height: body.scrollHeight, client: body.clientHeight } : null,
    };
  `);
}

/** The runner panel as drawn; throws while it is not on screen. */
export async function shownRunner(session: Session): Promise<RunnerSnapshot> {
  const panel = await runnerPanel(session);
  if (!panel) throw new Error("the runner panel is not on screen");
  return panel;
}

/** Clicks the runner's footer button whose label starts with `label`. */
export async function clickRunnerButton(session: Session, label: string): Promise<void> {
  const ok = await session.execute<boolean>(
    `const body = document.querySelector('[data-testid="runner-body"]');
     const b = body && Array.from(body.nextElementSibling.querySelectorAll('button')).find((x) => x.textContent.trim().startsWith(arguments[0]));
     if (!b) return false;
     b.setAttribute('data-e2e-target', '1');
     return true;`,
    label,
  );
  if (!ok) throw new Error(`no runner button "${label}"`);
  const el = await session.find('[data-e2e-target="1"]');
  await session.execute("document.querySelector('[data-e2e-target]').removeAttribute('data-e2e-target')");
  await session.click(el);
}

export interface HistoryItem {
  title: string;
  detail: string;
  highlighted: boolean;
}

/** The open history dropdown: the "current execution" row first, then one row per record. */
export function historyMenu(session: Session): Promise<HistoryItem[] | null> {
  return session.execute<HistoryItem[] | null>(`
    const menu = document.querySelector('[role="menu"]');
    if (!menu) return null;
    return Array.from(menu.querySelectorAll('[role="menuitem"]')).map((b) => {
      const lines = b.querySelectorAll('div');
      return {
        title: lines.length ? lines[0].textContent : b.textContent.trim(),
        detail: lines.length > 1 ? lines[1].textContent : '',
        highlighted: b.getAttribute('aria-current') === 'true',
      };
    });
  `);
}

export async function openHistoryMenu(session: Session): Promise<HistoryItem[]> {
  await session.click(await session.find('button[title="Cronologia esecuzioni"]'));
  return waitFor("the history menu to open", () => historyMenu(session));
}

/** Picks the history row at `index` (0 is "▸ Esecuzione corrente"). */
export async function pickHistoryItem(session: Session, index: number): Promise<void> {
  const items = await session.findAll('[role="menu"] [role="menuitem"]');
  await session.click(items[index]);
  await waitFor("the history menu to close", async () => (await historyMenu(session)) === null);
}

export interface KeyPanelSnapshot {
  status: string | null;
  inputType: string;
  inputValue: string;
  placeholder: string;
  save: RunnerButton;
  remove: RunnerButton;
  error: string | null;
  hint: string | null;
}

export interface SettingsSnapshot {
  activeTab: string | null;
  tabs: string[];
  heading: string | null;
  key: KeyPanelSnapshot | null;
  model: { value: string; selectedText: string; options: string[]; groups: string[] } | null;
  maxTokens: { value: string; shown: string } | null;
  temperature: { value: string; shown: string } | null;
  systemPrompt: string | null;
  focusInDialog: boolean;
}

/** The settings dialog as drawn, or null when it is closed. */
export function settingsDialog(session: Session): Promise<SettingsSnapshot | null> {
  return session.execute<SettingsSnapshot | null>(`
    const dialog = document.querySelector('[role="dialog"][aria-label="Impostazioni"]');
    if (!dialog) return null;
    const navButtons = Array.from(dialog.querySelectorAll('nav button'));
    const active = navButtons.find((b) => b.getAttribute('aria-current') === 'page');
    const panel = dialog.querySelector('section[data-provider="anthropic"]');
    let key = null;
    if (panel) {
      const input = panel.querySelector('input');
      const buttons = Array.from(panel.querySelectorAll('button')).filter((b) => !b.title);
      const status = panel.querySelector('[data-testid="key-status"]');
      const error = panel.querySelector('[role="alert"]');
      const hint = Array.from(panel.querySelectorAll('p')).find((p) => !p.getAttribute('role'));
      key = {
        status: status ? status.textContent : null,
        inputType: input.type, inputValue: input.value, placeholder: input.placeholder,
        save: { label: buttons[0].textContent, disabled: buttons[0].disabled },
        remove: { label: buttons[1].textContent, disabled: buttons[1].disabled },
        error: error ? error.textContent : null,
        hint: hint ? hint.textContent : null,
      };
    }
    const select = dialog.querySelector('select');
    const ranges = Array.from(dialog.querySelectorAll('input[type="range"]'));
    const shown = (r) => r.parentElement.querySelector('div > span').textContent;
    const area = dialog.querySelector('textarea');
    return {
      activeTab: active ? active.textContent : null,
      tabs: navButtons.map((b) => b.textContent),
      heading: (dialog.querySelector('h3') || {}).textContent || null,
      key,
      model: select ? {
        value: select.value,
        selectedText: select.selectedIndex >= 0 ? select.options[select.selectedIndex].text : '',
        options: Array.from(select.options).map((o) => o.text),
        groups: Array.from(select.querySelectorAll('optgroup')).map((g) => g.label),
      } : null,
      maxTokens: ranges[0] ? { value: ranges[0].value, shown: shown(ranges[0]) } : null,
      temperature: ranges[1] ? { value: ranges[1].value, shown: shown(ranges[1]) } : null,
      systemPrompt: area ? area.value : null,
      focusInDialog: dialog.contains(document.activeElement),
    };
  `);
}

/** Clicks the settings tab labelled `label` and waits until it is the active one. */
export async function openSettingsTab(session: Session, label: string): Promise<SettingsSnapshot> {
  const items = await session.findAll('[role="dialog"][aria-label="Impostazioni"] nav button');
  for (const item of items) {
    if ((await session.text(item)).trim() === label) {
      await session.click(item);
      return (await waitForSnapshot(
        `the tab "${label}"`,
        () => settingsDialog(session),
        (s) => s?.activeTab === label,
      )) as SettingsSnapshot;
    }
  }
  throw new Error(`no settings tab "${label}"`);
}

/** The toast's text, or null when none is shown. */
export function toastText(session: Session): Promise<string | null> {
  return session.execute<string | null>("const t = document.querySelector('[data-toast]'); return t ? t.textContent : null;");
}

export function waitForToast(session: Session, text: string): Promise<string | null> {
  return waitForSnapshot(`the toast "${text}"`, () => toastText(session), (shown) => shown === text);
}

/** The nine persisted settings as the page stores them. */
export function storedSettings(session: Session): Promise<Record<string, string>> {
  return session.execute<Record<string, string>>(`
    const out = {};
    for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); out[k] = localStorage.getItem(k); }
    return out;
  `);
}

/**
 * From now on, records every execution identifier the page makes
 * (window.__e2eExecutionIds), so a story can follow an execution's events.
 */
export async function recordExecutionIds(session: Session): Promise<void> {
  await session.execute(`
    if (window.__e2eExecutionIds) return;
    window.__e2eExecutionIds = [];
    const make = crypto.randomUUID.bind(crypto);
    crypto.randomUUID = () => { const id = make(); window.__e2eExecutionIds.push(id); return id; };
  `);
}

export function executionIds(session: Session): Promise<string[]> {
  return session.execute<string[]>("return window.__e2eExecutionIds || []");
}

/**
 * Subscribes a listener of the story's own to the three events of an
 * execution; `seenEvents` then tells which of them reached the page.
 */
export async function watchExecution(session: Session, executionId: string): Promise<void> {
  await session.evaluate(
    `const id = arguments[0];
     window.__e2eSeen = window.__e2eSeen || {};
     const seen = (window.__e2eSeen[id] = []);
     for (const kind of ["delta", "done", "error"]) {
       await window.__FOLIORAY_API__.listen("prompt:" + kind + ":" + id, (e) => seen.push([kind, e.payload]));
     }`,
    executionId,
  );
}

export function seenEvents(session: Session, executionId: string): Promise<[string, unknown][]> {
  return session.execute<[string, unknown][]>("return (window.__e2eSeen || {})[arguments[0]] || []", executionId);
}

/** The persisted run history, newest first. */
export async function storedHistory(session: Session): Promise<StoredRecord[]> {
  const raw = await session.execute<string | null>("return localStorage.getItem('fol:history')");
  return raw ? (JSON.parse(raw) as StoredRecord[]) : [];
}

export interface StoredRecord {
  id: string;
  model: string;
  prompt: string;
  response: string;
  stats?: { inputTokens: number; outputTokens: number; durationMs: number; stopReason: string | null };
  errorMessage?: string;
  startedAt: number;
}

// Everything the interface keeps across restarts: seventeen local-storage keys
// (the account's model list, kept for a day, is an eighteenth once fetched),
// each holding JSON. API keys never go here.

import { defaultModelId } from "../runner/catalogue";
import { DEFAULT_NETWORK } from "../runner/networkSettings";
import { EDITOR_SHARE, SIDEBAR_WIDTH } from "./paneLayout";
import { VAULT_PATH_KEY } from "../vault/vaultAccess";
import type { NoteRunTable } from "../runner/noteRunData";
import type { ExecutionRecord, RunnerSettings, ThinkingLevel } from "../runner/types";

export type { ExecutionRecord, RunnerSettings };

export type ViewMode = "editor" | "split" | "preview";
export type RightPanel = "map" | "runner" | "none";


export const persistentSettings = {
  vaultPath: { key: VAULT_PATH_KEY, initial: null as string | null },
  activePath: { key: "fol:active", initial: null as string | null },
  viewMode: { key: "fol:view", initial: "split" as ViewMode },
  rightPanel: { key: "fol:rightPanel", initial: "map" as RightPanel },
  model: { key: "fol:model", initial: defaultModelId as string },
  maxTokens: { key: "fol:maxTokens", initial: 4096 as number },
  temperature: { key: "fol:temperature", initial: 1 as number },
  systemPrompt: { key: "fol:systemPrompt", initial: "" as string },
  history: { key: "fol:history", initial: [] as ExecutionRecord[] },
  noteRuns: { key: "fol:noteRuns", initial: {} as NoteRunTable },
  thinking: { key: "fol:thinking", initial: "off" as ThinkingLevel },
  promptCache: { key: "fol:promptCache", initial: false as boolean },
  providers: { key: "fol:providers", initial: [] as unknown },
  network: { key: "fol:network", initial: DEFAULT_NETWORK as unknown },
  // Pane sizes: the sidebar and right panel in pixels, the editor in per cent of
  // the editor and preview together; a null right width leaves it to the panel.
  sidebarWidth: { key: "fol:sidebarWidth", initial: SIDEBAR_WIDTH.initial as number },
  editorShare: { key: "fol:editorShare", initial: EDITOR_SHARE.initial as number },
  rightWidth: { key: "fol:rightWidth", initial: null as number | null },
  scrollSync: { key: "fol:scrollSync", initial: true as boolean },
} as const;

import type { EditorView } from "@codemirror/view";
import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { insertSnippet } from "../editor/editingOperations";
import type { SlashTrigger } from "../editor/editorState";
import { FormatToolbar } from "../editor/FormatToolbar";
import { MarkdownEditor } from "../editor/MarkdownEditor";
import { StatusBar } from "../editor/StatusBar";
import { LivePreview } from "../preview/LivePreview";
import { usePreviewSession } from "../preview/usePreviewSession";
import { AppHeader } from "./AppHeader";
import { AppOverlays } from "./AppOverlays";
import { alertError } from "../bridge/errorText";
import { fileTitle } from "./fileTitle";
import type { PaletteActions, UpdateCheckerHandle } from "./paletteActions";
import { runPaletteCommand, type PromptTemplate, type RunnableCommand } from "./runPaletteCommand";
import { prepareNoteRun } from "../runner/noteRun";
import { NoteRunStore } from "../runner/noteRunData";
import { useRunner } from "../runner/useRunner";
import { useWorkbench } from "../runner/useWorkbench";
import { bridgeHost, createRunnerClient } from "../runner/client";
import { hostNetworkArgs, readNetworkSettings } from "../runner/networkSettings";
import { ProviderDirectory, readUserProviders } from "../runner/providers";
import { ProvidersContext } from "../runner/providersContext";
import { setNetworkSettings } from "../bridge/network";
import { useAccountModels } from "../runner/useAccountModels";
import { useStopOnEscape } from "../runner/useStopOnEscape";
import { DiskNoticeBar } from "../note/DiskNoticeBar";
import { usePreviewLinks } from "./usePreviewLinks";
import { WikiLinkContext } from "../preview/previewContext";
import { BacklinksPanel } from "./BacklinksPanel";
import { LinkDialogs } from "./LinkDialogs";
import { NoteNavigation } from "./NoteNavigation";
import { useLinkFeatures } from "./useLinkFeatures";
import { persistentSettings as ps, type RunnerSettings, type ViewMode } from "./settings";
import { matchShortcut } from "./shortcuts";
import { SidePanels, visibleSidePanel } from "./SidePanels";
import type { RightPanelKind } from "./paneLayout";
import { Workspace } from "./Workspace";
import { useExport } from "./useExport";
import { useScrollSync } from "./useScrollSync";
import { useNoteDocument, type OpenedNote } from "../note/useNoteDocument";
import { useOpenRequests } from "./useOpenRequests";
import { readStored, usePersistentState, writeStored } from "../common/usePersistentState";
import { usePersistentHistory } from "./usePersistentHistory";
import { useVaultFeatures } from "../vault/useVaultFeatures";
import { useVaultTree } from "../vault/useVaultTree";
import { createFolder, createUniqueNote, pickVaultFolder } from "../vault/vault";
import { openVault } from "../vault/vaultAccess";
import { VaultOverlays } from "../vault/VaultOverlays";
import { VaultSearchPanel } from "../vault/VaultSearchPanel";
import { VaultSidebar } from "../vault/VaultSidebar";
import { TypeAhead } from "../common/typeAhead";
import { history as historyHost } from "../bridge";
import { lazyComponent, OnceOpened } from "../common/lazyComponent";
import { NoteHistory } from "../history/noteHistory";
import { useHistoryView } from "../history/useHistoryView";
import type { TreeFileActions } from "../vault/TreeContextMenu";

// The Markdown pipeline (parser, highlighter, maths) is most of the script:
// runner answers load it after the first frame; the note's preview runs it
// in a worker.
const MarkdownPreview = lazy(() => import("../preview/MarkdownPreview").then((m) => ({ default: m.MarkdownPreview })));

/** A runner answer: plain text until the Markdown pipeline has loaded. */
function AnswerMarkdown({ source }: { source: string }) {
  return (
    <Suspense fallback={<div className="whitespace-pre-wrap p-8 text-sm text-zinc-300">{source}</div>}>
      <MarkdownPreview source={source} />
    </Suspense>
  );
}

// The version comparison (the merge view) shows only when asked for.
const HistoryDialog = lazyComponent(() => import("../history/HistoryDialog").then((m) => m.HistoryDialog));

const EDITOR_PANE_STYLE = { contain: "strict" } as const;

const ACCOUNT_MODELS_KEY = "fol:accountModels";
const accountModelsStorage = {
  read: () => readStored<unknown>(ACCOUNT_MODELS_KEY, null),
  write: (value: unknown) => writeStored(ACCOUNT_MODELS_KEY, value),
};

export interface AppProps {
  /** The note the last run left open, read before the first render (null: none, or not read in time). */
  firstNote?: OpenedNote | null;
}

export function App({ firstNote = null }: AppProps) {
  const [vaultPath, setVaultPath] = usePersistentState(ps.vaultPath.key, ps.vaultPath.initial);
  const [activePath, setActivePath] = usePersistentState(ps.activePath.key, ps.activePath.initial);
  const [viewMode, setViewMode] = usePersistentState<ViewMode>(ps.viewMode.key, ps.viewMode.initial);
  const [rightPanel, setRightPanel] = usePersistentState(ps.rightPanel.key, ps.rightPanel.initial);
  const [model, setModel] = usePersistentState(ps.model.key, ps.model.initial);
  const [maxTokens, setMaxTokens] = usePersistentState(ps.maxTokens.key, ps.maxTokens.initial);
  const [temperature, setTemperature] = usePersistentState(ps.temperature.key, ps.temperature.initial);
  const [systemPrompt, setSystemPrompt] = usePersistentState(ps.systemPrompt.key, ps.systemPrompt.initial);
  const [thinking, setThinking] = usePersistentState(ps.thinking.key, ps.thinking.initial);
  const [storedProviders, setProviders] = usePersistentState<unknown>(ps.providers.key, ps.providers.initial);
  const [storedNetwork, setNetwork] = usePersistentState<unknown>(ps.network.key, ps.network.initial);
  const providers = useMemo(() => readUserProviders(storedProviders), [storedProviders]);
  const directory = useMemo(() => new ProviderDirectory(providers), [providers]);
  const network = useMemo(() => readNetworkSettings(storedNetwork), [storedNetwork]);
  const directoryRef = useRef(directory);
  directoryRef.current = directory;
  // One client for the whole app: a model of a user's provider goes to that provider.
  const [runnerClient] = useState(() => createRunnerClient(bridgeHost, () => directoryRef.current));
  useEffect(() => {
    setNetworkSettings(hostNetworkArgs(network)).catch((e: unknown) => console.error("Impostazioni di rete non applicate:", e));
  }, [network]);
  const [promptCache, setPromptCache] = usePersistentState(ps.promptCache.key, ps.promptCache.initial);
  const [history, setHistory] = usePersistentHistory(ps.history.key);
  // Variables and test cases of every note, kept beside the notes, never in them.
  const [noteRuns] = useState(
    () => new NoteRunStore({ read: () => readStored(ps.noteRuns.key, ps.noteRuns.initial), write: (t) => writeStored(ps.noteRuns.key, t) }),
  );

  const [toastMessage, setToastMessage] = useState<string | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [pendingTemplate, setPendingTemplate] = useState<PromptTemplate | null>(null);
  const [viewedHistoryId, setViewedHistoryId] = useState<string | null>(null);
  const [previewElement, setPreviewElement] = useState<HTMLDivElement | null>(null);
  const updateChecker = useRef<UpdateCheckerHandle | null>(null);

  const { entries, reload, listed } = useVaultTree(vaultPath);
  // The document lives in the editor's store: typing renders nothing here.
  // Whoever shows the text subscribes to the store at its own pace.
  // Versions of the notes, kept by the host outside the vault.
  const [noteHistory] = useState(() => new NoteHistory(historyHost));
  const doc = useNoteDocument(activePath, setActivePath, setToastMessage, noteHistory, firstNote);
  const { store, save, flush } = doc;
  const noteSource = useMemo(() => ({ getText: () => store.text(), subscribe: (l: () => void) => store.subscribe(l) }), [store]);
  const getText = useCallback(() => store.text(), [store]);
  const onReplaceDocument = useCallback((text: string) => store.replace(text), [store]);
  const preview = usePreviewSession(store, viewMode !== "editor");

  // Read by callbacks that must stay stable.
  const latest = useRef({ vaultPath, viewMode });
  latest.current = { vaultPath, viewMode };

  // The host reaches one vault at a time: the open note's last edit is
  // written before it lets go of the old one. False when the vault stays.
  const switchVault = useCallback(
    async (path: string): Promise<boolean> => {
      if (path === latest.current.vaultPath) return true;
      try {
        await flush();
      } catch (e) {
        alertError("Errore salvataggio:", e);
        return false;
      }
      try {
        await openVault(path);
      } catch (e) {
        alertError("Impossibile aprire il vault:", e);
        return false;
      }
      return true;
    },
    [flush],
  );
  useOpenRequests(vaultPath, reload, switchVault, setVaultPath, setActivePath);

  const [editorView, setEditorViewState] = useState<EditorView | null>(null);
  const editorViewRef = useRef<EditorView | null>(null);
  const setEditorView = useCallback((view: EditorView | null) => {
    editorViewRef.current = view;
    setEditorViewState(view);
  }, []);
  // The editor is destroyed in the preview-only view; nothing may write into it then.
  useEffect(() => {
    if (viewMode === "preview") setEditorView(null);
  }, [viewMode, setEditorView]);

  const [slashTrigger, setSlashTriggerState] = useState<SlashTrigger | null>(null);
  const slashTriggerRef = useRef<SlashTrigger | null>(null);
  const setSlashTrigger = useCallback((trigger: SlashTrigger | null) => {
    slashTriggerRef.current = trigger;
    setSlashTriggerState(trigger);
  }, []);

  const onPickVault = useCallback(async () => {
    let chosen: string | null;
    try {
      chosen = await pickVaultFolder();
    } catch (e) {
      console.error("Errore scelta vault:", e);
      return;
    }
    if (chosen === null || !(await switchVault(chosen))) return;
    if (chosen === latest.current.vaultPath) void reload();
    setVaultPath(chosen);
    setActivePath(null);
  }, [reload, switchVault, setVaultPath, setActivePath]);

  // Keys typed before their place is there (a note loading, a name field to come) are held for it.
  const [typeAhead] = useState(() => new TypeAhead());
  // A new note whose name the tree is asking for.
  const [naming, setNaming] = useState<string | null>(null);
  // The note the editor takes the focus in, with the keys held for it, once it shows it;
  // a new note's caret goes after the text it was made with.
  const [focusNote, setFocusNote] = useState<{ path: string; atEnd: boolean } | null>(null);
  const focusEditorAt = useCallback(
    (path: string, atEnd = false) => {
      if (latest.current.viewMode === "preview") return;
      typeAhead.start();
      setFocusNote({ path, atEnd });
    },
    [typeAhead],
  );
  const onNoteCreated = useCallback(
    (path: string) => {
      setActivePath(path);
      setNaming(path);
    },
    [setActivePath],
  );
  const onNamed = useCallback(
    (path: string) => {
      setNaming(null);
      focusEditorAt(path, true);
    },
    [focusEditorAt],
  );

  const onNewNote = useCallback(async () => {
    const vault = latest.current.vaultPath;
    if (vault === null) return;
    typeAhead.start();
    let path: string;
    try {
      path = await createUniqueNote(vault, "nuova-nota");
    } catch (e) {
      typeAhead.take();
      alertError("Errore creazione nota:", e);
      return;
    }
    await reload();
    onNoteCreated(path);
  }, [reload, onNoteCreated, typeAhead]);

  const onNewFolder = useCallback(async () => {
    const vault = latest.current.vaultPath;
    if (vault === null) return;
    const name = window.prompt("Nome cartella:");
    if (!name) return;
    try {
      await createFolder(vault, name);
    } catch (e) {
      alertError("Errore creazione cartella:", e);
      return;
    }
    await reload();
  }, [reload]);

  const onSelect = useCallback((path: string) => setActivePath(path), [setActivePath]);
  const onRefresh = useCallback(() => void reload(), [reload]);
  const onSave = useCallback(() => void save(), [save]);
  const onToggleMap = useCallback(() => setRightPanel((p) => (p === "map" ? "none" : "map")), [setRightPanel]);
  const onToggleRunner = useCallback(() => setRightPanel((p) => (p === "runner" ? "none" : "runner")), [setRightPanel]);
  const onOpenSettings = useCallback(() => setSettingsOpen(true), []);
  const onOpenPalette = useCallback(() => setPaletteOpen(true), []);
  const onCheckUpdates = useCallback(() => updateChecker.current?.checkNow(), []);

  const runnerSettings: RunnerSettings = useMemo(
    () => ({ model, maxTokens, temperature, systemPrompt, thinking, promptCache }),
    [model, maxTokens, temperature, systemPrompt, thinking, promptCache],
  );
  const latestNote = useRef({ activePath, runnerSettings });
  latestNote.current = { activePath, runnerSettings };
  const prepareRun = useCallback(
    (text: string) => {
      const { activePath: notePath, runnerSettings: defaults } = latestNote.current;
      const prepared = prepareNoteRun(text, defaults, noteRuns.get(notePath).values);
      if ("error" in prepared) return prepared;
      return {
        prompt: prepared.prompt,
        settings: prepared.settings,
        messages: prepared.messages,
        turns: prepared.turns,
        description: { notePath, settings: prepared.settings, variables: prepared.variables },
      };
    },
    [noteRuns],
  );
  const workbench = useWorkbench(
    {
      source: noteSource,
      defaults: runnerSettings,
      notePath: activePath,
      noteRuns,
      setHistory,
      showToast: setToastMessage,
      openSettings: onOpenSettings,
    },
    runnerClient,
  );
  const accountModels = useAccountModels(runnerClient, accountModelsStorage, settingsOpen);
  // Closing the settings may have stored a key: the token count is asked again.
  const [recount, setRecount] = useState(0);
  const runner = useRunner(
    {
      getText,
      prepareRun,
      settings: runnerSettings,
      setHistory,
      setViewedHistoryId,
      setRightPanel,
      setSettingsOpen,
      showToast: setToastMessage,
    },
    { client: runnerClient },
  );
  const { onRunPrompt, onRetry, onStop, onRepeat, onReply, onContinue, onNewConversation } = runner;
  useStopOnEscape(
    runner.state.status === "running",
    paletteOpen || settingsOpen || pendingTemplate !== null || slashTrigger !== null,
    onStop,
  );

  const links = useLinkFeatures({
    vaultPath, entries, reload, activePath, setActivePath, doc, editorView, previewElement, preview, rightPanel, notify: setToastMessage,
  });
  usePreviewLinks({ notePath: doc.docPath, vaultPath, onOpenNote: links.openNote, onWikiLink: links.onWikiLink, notify: setToastMessage });
  const linksMoved = links.onPathMoved;
  const onPathMoved = useCallback(
    (from: string, to: string) => {
      noteRuns.move(from, to);
      noteHistory.moved(from, to);
      linksMoved(from, to);
    },
    [noteRuns, noteHistory, linksMoved],
  );
  const aroundTrash = useCallback((path: string, trash: () => Promise<void>) => noteHistory.aroundDelete(path, trash), [noteHistory]);
  const vaultUi = useVaultFeatures({
    vaultPath,
    entries,
    reload,
    activePath,
    setActivePath,
    doc,
    editorView,
    rightPanel,
    onPathMoved,
    typeAhead,
    onNoteCreated,
    focusEditorAt,
    aroundTrash,
  });
  const docPath = doc.docPath;
  const noteReadOnly = doc.readOnly;
  useEffect(() => {
    if (focusNote === null || docPath !== focusNote.path || !editorView) return;
    setFocusNote(null);
    if (focusNote.atEnd) editorView.dispatch({ selection: { anchor: editorView.state.doc.length }, scrollIntoView: true });
    editorView.focus();
    const typed = typeAhead.take();
    if (typed !== "" && !noteReadOnly) editorView.dispatch(editorView.state.replaceSelection(typed), { userEvent: "input.type", scrollIntoView: true });
  }, [focusNote, docPath, editorView, typeAhead, noteReadOnly]);
  const historyView = useHistoryView({ history: noteHistory, store, docPath: doc.docPath, vaultPath, reload, setActivePath, notify: setToastMessage });
  const docPathRef = useRef(doc.docPath);
  docPathRef.current = doc.docPath;
  useEffect(() => noteHistory.follow(store, () => docPathRef.current), [noteHistory, store]);
  const { openFor: openHistoryFor, openDeleted: onOpenDeletedNotes } = historyView;
  const onOpenHistory = useCallback(() => {
    const path = docPathRef.current;
    if (path !== null) openHistoryFor(path);
  }, [openHistoryFor]);
  // The tree's "Cronologia" opens the note too, so the versions can be compared with it.
  const treeFileActions: TreeFileActions = useMemo(
    () => ({
      ...vaultUi.fileActions,
      onHistory: (entry) => {
        setActivePath(entry.path);
        openHistoryFor(entry.path);
      },
    }),
    [vaultUi.fileActions, setActivePath, openHistoryFor],
  );

  const { onExportHtml, onExportPdf } = useExport({ getText, activePath, viewMode, setViewMode, showToast: setToastMessage, wikiLinks: links.exportLinks });
  const { scrollSync, onToggleScrollSync } = useScrollSync({ store, editorView, preview, previewElement, viewMode });

  const paletteActions: PaletteActions = useMemo(
    () => ({
      onPickVault: () => void onPickVault(),
      onNewNote: () => void onNewNote(),
      onNewFolder: () => void onNewFolder(),
      onSave,
      onExportHtml,
      onExportPdf,
      onToggleMap,
      mapVisible: rightPanel === "map",
      onCheckUpdates,
      onRunPrompt,
      onOpenSettings,
      onToggleRunner,
      runnerVisible: rightPanel === "runner",
      onOpenHistory,
      onOpenDeletedNotes,
    }),
    [onPickVault, onNewNote, onNewFolder, onSave, onExportHtml, onExportPdf, onToggleMap, rightPanel, onCheckUpdates, onRunPrompt, onOpenSettings, onToggleRunner, onOpenHistory, onOpenDeletedNotes],
  );

  const shortcutActions = useRef(paletteActions);
  shortcutActions.current = paletteActions;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const shortcut = matchShortcut(e);
      if (shortcut === null) return;
      e.preventDefault();
      const actions = shortcutActions.current;
      if (shortcut === "save") actions.onSave();
      else if (shortcut === "palette") setPaletteOpen(true);
      else if (shortcut === "run") actions.onRunPrompt();
      else setSettingsOpen(true);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  const onPalettePick = useCallback((command: RunnableCommand) => {
    setPaletteOpen(false);
    setTimeout(() => runPaletteCommand(command, null, editorViewRef.current, setPendingTemplate), 0);
  }, []);
  const onPaletteClose = useCallback(() => setPaletteOpen(false), []);

  const onSlashPick = useCallback(
    (command: RunnableCommand) => {
      const trigger = slashTriggerRef.current;
      setSlashTrigger(null);
      runPaletteCommand(command, trigger && { from: trigger.from, to: trigger.to }, editorViewRef.current, setPendingTemplate);
    },
    [setSlashTrigger],
  );
  const onSlashClose = useCallback(() => setSlashTrigger(null), [setSlashTrigger]);

  const insertAtCaret = useCallback((text: string) => {
    const view = editorViewRef.current;
    if (view) insertSnippet(view, text);
  }, []);
  const onTemplateSubmit = useCallback(
    (text: string) => {
      setPendingTemplate(null);
      insertAtCaret(text);
    },
    [insertAtCaret],
  );
  const onTemplateCancel = useCallback(() => setPendingTemplate(null), []);

  const onSettingsChange = useCallback(
    (s: RunnerSettings) => {
      setModel(s.model);
      setMaxTokens(s.maxTokens);
      setTemperature(s.temperature);
      setSystemPrompt(s.systemPrompt);
      setThinking(s.thinking ?? "off");
      setPromptCache(s.promptCache === true);
    },
    [setModel, setMaxTokens, setTemperature, setSystemPrompt, setThinking, setPromptCache],
  );
  const onSettingsClose = useCallback(() => {
    setSettingsOpen(false);
    setRecount((n) => n + 1);
  }, []);
  const onToastDismissed = useCallback(() => setToastMessage(null), []);
  const providersProps = useMemo(() => ({ list: providers, onChange: setProviders, client: runnerClient }), [providers, setProviders, runnerClient]);

  const viewing = history.find((r) => r.id === viewedHistoryId) ?? null;
  const workbenchProps = useMemo(
    () => ({ model: workbench, defaults: runnerSettings, notePath: activePath, recount }),
    [workbench, runnerSettings, activePath, recount],
  );
  const onCopy = useCallback(() => setToastMessage("Risposta copiata."), []);

  const [runnerWide, setRunnerWide] = useState(false);
  const sidePanel = visibleSidePanel(rightPanel, viewMode);
  // The backlinks take the right panel's place with the search's width.
  const rightKind: RightPanelKind | null = vaultUi.searchOpen || links.backlinksOpen
    ? "search"
    : sidePanel === "runner" && runnerWide
      ? "runner-wide"
      : sidePanel;

  return (
    <ProvidersContext.Provider value={directory}>
    <WikiLinkContext.Provider value={links.resolver}>
    <div className="flex h-full bg-zinc-950 text-zinc-100">
      <Workspace
        sidebar={
          <VaultSidebar
            vaultPath={vaultPath}
            entries={entries}
            listed={listed}
            activePath={activePath}
            onPickVault={paletteActions.onPickVault}
            onSelect={onSelect}
            onNewNote={paletteActions.onNewNote}
            onNewFolder={paletteActions.onNewFolder}
            onRefresh={onRefresh}
            fileActions={treeFileActions}
            naming={naming}
            typeAhead={typeAhead}
            onNamed={onNamed}
          />
        }
        top={
          <>
            <AppHeader
              title={fileTitle(activePath)}
              hasUnsaved={doc.hasUnsaved}
              viewMode={viewMode}
              rightPanel={rightPanel}
              canSave={activePath !== null}
              onOpenPalette={onOpenPalette}
              onViewMode={setViewMode}
              onToggleMap={onToggleMap}
              onToggleRunner={onToggleRunner}
              onRunPrompt={onRunPrompt}
              onOpenSettings={onOpenSettings}
              onSave={onSave}
              onExportHtml={onExportHtml}
              onExportPdf={onExportPdf}
              onOpenHistory={onOpenHistory}
              scrollSync={scrollSync}
              onToggleScrollSync={onToggleScrollSync}
              navigation={<NoteNavigation {...links.navigation} />}
            />
            {viewMode !== "preview" && <FormatToolbar view={editorView} />}
            <DiskNoticeBar notice={doc.diskNotice} onReload={doc.reloadFromDisk} onKeepMine={doc.keepMine} />
          </>
        }
        editor={
          viewMode === "preview" ? null : (
            <div
              data-export-hide="true"
              className="h-full min-w-0 flex-1"
              // Sized by the row, never by its text: what a keystroke changes is laid out in here alone.
              style={EDITOR_PANE_STYLE}
            >
              <MarkdownEditor store={store} onReady={setEditorView} onSlashChange={setSlashTrigger} readOnly={doc.readOnly} links={links.editorLinks} />
            </div>
          )
        }
        preview={
          viewMode === "editor" ? null : (
            // Its own stacking context and contained: without them WebKit
            // repaints the whole scrolling pane, and lays a long preview out
            // again, on every keystroke in the editor beside it.
            <div ref={setPreviewElement} data-export-target="true" className="isolate h-full min-w-0 flex-1 overflow-y-auto [contain:strict]">
              {preview && <LivePreview session={preview} scrollContainer={previewElement} />}
            </div>
          )
        }
        right={
          // The search takes the right panel's place while it is open.
          vaultUi.searchOpen ? (
            <VaultSearchPanel {...vaultUi.searchPanel} />
          ) : links.backlinksOpen ? (
            <BacklinksPanel {...links.backlinksPanel} />
          ) : (
            <SidePanels
              rightPanel={rightPanel}
              viewMode={viewMode}
              preview={preview}
              scrollContainer={previewElement}
              runnerState={runner.state}
              history={history}
              viewing={viewing}
              onSelectHistory={setViewedHistoryId}
              onCopy={onCopy}
              onReplaceDocument={onReplaceDocument}
              onInsertBelow={insertAtCaret}
              onRetry={onRetry}
              onStop={onStop}
              onRepeat={onRepeat}
              onReply={onReply}
              onContinue={onContinue}
              onNewConversation={onNewConversation}
              workbench={workbenchProps}
              onRunnerWide={setRunnerWide}
              Markdown={AnswerMarkdown}
            />
          )
        }
        rightKind={rightKind}
        bottom={
          <StatusBar
            store={store}
            savedAt={doc.savedAt}
            hasUnsaved={doc.hasUnsaved}
            filePath={activePath}
            saveError={doc.saveError}
            readOnly={doc.readOnly}
          />
        }
      />
      <AppOverlays
        paletteOpen={paletteOpen}
        paletteActions={paletteActions}
        onPalettePick={onPalettePick}
        onPaletteClose={onPaletteClose}
        slashTrigger={slashTrigger}
        onSlashPick={onSlashPick}
        onSlashClose={onSlashClose}
        pendingTemplate={pendingTemplate}
        onTemplateSubmit={onTemplateSubmit}
        onTemplateCancel={onTemplateCancel}
        toastMessage={toastMessage}
        onToastDismissed={onToastDismissed}
        settingsOpen={settingsOpen}
        runnerSettings={runnerSettings}
        accountModels={accountModels}
        providers={providersProps}
        network={network}
        onNetworkChange={setNetwork}
        onSettingsChange={onSettingsChange}
        onSettingsClose={onSettingsClose}
        updateChecker={updateChecker}
      />
      <VaultOverlays quickOpen={vaultUi.quickOpen} confirm={vaultUi.confirm} />
      <OnceOpened open={historyView.dialog.target !== null}>
        <HistoryDialog {...historyView.dialog} />
      </OnceOpened>
      <LinkDialogs {...links.dialogs} />
    </div>
    </WikiLinkContext.Provider>
    </ProvidersContext.Provider>
  );
}

// The in-page part of the typing benchmark, run through WebDriver. Kept as
// page source text: it runs inside the app's web view, not in node.

/**
 * Installs the latency probe. Arguments: the text that will be typed at the
 * caret (at the end of a line), a CSS selector for a pane whose first change
 * after each key is also timed (or null), and the selector of the editor's
 * content element.
 *
 * For each key that types a character it records, from the key event's
 * `timeStamp`:
 *  - `painted`: the editor's line shows the text typed so far and a frame
 *    has been painted after that (the next animation frame, then a task);
 *  - `idle`: the page's script thread is free again (a message posted to
 *    itself comes straight back), so work deferred past the paint, such as
 *    rendering the rest of the app, is counted too;
 *  - `pane`: the watched pane changed and painted (only when one is given).
 */
export const installProbe = `
  const [typed, paneSelector, contentSelector] = arguments;
  // A probe installed again in the same page replaces the last one.
  if (window.__typingProbeStop) window.__typingProbeStop();
  const content = document.querySelector(contentSelector);
  const view = content.cmTile.root.view;
  const st = { keys: [], painted: [], idle: [], pane: [] };
  window.__typingProbe = st;
  let count = 0;
  const waiting = [];
  const paneWaiting = [];

  const afterPaint = (fn) => requestAnimationFrame(() => setTimeout(fn, 0));
  const channel = new MessageChannel();
  let pingSent = 0;
  let idleWaiters = [];
  channel.port1.onmessage = () => {
    const now = performance.now();
    if (now - pingSent < 1.5) {
      const ws = idleWaiters;
      idleWaiters = [];
      for (const w of ws) st.idle.push(pingSent - w.t);
    } else ping();
  };
  const ping = () => { pingSent = performance.now(); channel.port2.postMessage(0); };
  const whenIdle = (w) => { idleWaiters.push(w); if (idleWaiters.length === 1) ping(); };

  const onKey = (e) => {
    if (e.key.length !== 1) return;
    const w = { t: e.timeStamp, k: ++count };
    st.keys.push(w.t);
    waiting.push(w);
    if (paneSelector) paneWaiting.push(w);
  };
  window.addEventListener("keydown", onKey, true);

  const lineText = () => {
    const { node } = view.domAtPos(view.state.selection.main.head);
    const el = (node.nodeType === 3 ? node.parentElement : node).closest(".cm-line");
    return el ? el.textContent : "";
  };

  const observers = [];
  const lines = new MutationObserver(() => {
    if (!waiting.length) return;
    const line = lineText();
    const shown = [];
    while (waiting.length && line.endsWith(typed.slice(0, waiting[0].k))) shown.push(waiting.shift());
    if (!shown.length) return;
    afterPaint(() => {
      const now = performance.now();
      for (const w of shown) { st.painted.push(now - w.t); whenIdle(w); }
    });
  });
  lines.observe(content, { childList: true, subtree: true, characterData: true });
  observers.push(lines);

  const pane = paneSelector && document.querySelector(paneSelector);
  if (pane) {
    const paneObserver = new MutationObserver(() => {
      if (!paneWaiting.length) return;
      const shown = paneWaiting.splice(0);
      afterPaint(() => {
        const now = performance.now();
        for (const w of shown) st.pane.push(now - w.t);
      });
    });
    paneObserver.observe(pane, { childList: true, subtree: true, characterData: true });
    observers.push(paneObserver);
  }
  window.__typingProbeStop = () => {
    window.removeEventListener("keydown", onKey, true);
    for (const o of observers) o.disconnect();
    window.__typingProbeStop = null;
  };
  return !!view;
`;

/** Reads the samples back once every key has been measured (or the wait is over). */
export const readProbe = `
  const st = window.__typingProbe;
  return { keys: st.keys, painted: st.painted, idle: st.idle, pane: st.pane };
`;

/**
 * A floor: a CodeMirror view laid over the editor pane with the same text
 * and caret and given the focus, made from the app's own editor class.
 * Argument `kind`:
 *  - "bare": nothing but line wrapping; what any editor of this kind costs
 *    here, without our language, gutters, highlighting or React;
 *  - "extensions": the app editor's own state (gutters, folding, Markdown
 *    language and highlighting, theme, keymaps), in a view of its own: what
 *    our editor configuration costs, without the rest of the app. The app's
 *    document store only listens to the app's own view.
 */
export const installFloor = `
  const [at, kind] = arguments;
  const app = document.querySelector(".cm-content").cmTile.root.view;
  const r = app.dom.getBoundingClientRect();
  const host = document.createElement("div");
  host.id = "typing-floor";
  host.style.cssText = "position:fixed;z-index:99;background:#09090b;color:#fafafa;font:14px/1.7 monospace;left:" + r.left + "px;top:" + r.top + "px;width:" + r.width + "px;height:" + r.height + "px";
  document.body.appendChild(host);
  const EditorView = app.constructor;
  const state = kind === "extensions"
    ? app.state
    : app.state.constructor.create({ doc: app.state.doc.toString(), extensions: [EditorView.lineWrapping] });
  const view = new EditorView({ state, parent: host });
  view.dom.style.height = "100%";
  // The end of the line the app was typed into, so the probe sees the typing.
  view.dispatch({ selection: { anchor: view.state.doc.lineAt(at).to }, scrollIntoView: true });
  view.focus();
  return view.hasFocus;
`;

/** Takes a floor away again, so the next one starts from the same page. */
export const removeFloor = `
  const host = document.getElementById("typing-floor");
  if (host) { host.querySelector(".cm-content").cmTile.root.view.destroy(); host.remove(); }
`;

/**
 * Follows typing in bursts: the time of the last key, and of the watched
 * pane's last change. Argument: the pane's selector.
 */
export const installCatchUp = `
  const pane = document.querySelector(arguments[0]);
  const st = { lastKey: 0, lastChange: 0 };
  window.__catchUp = st;
  window.addEventListener("keydown", (e) => { if (e.key.length === 1) st.lastKey = performance.now(); }, true);
  new MutationObserver(() => { st.lastChange = performance.now(); })
    .observe(pane, { childList: true, subtree: true, characterData: true });
`;

export const readCatchUp = `return window.__catchUp;`;

/**
 * A profiling aid (TYPING_BREAKDOWN=1): times, per key, the editor's state
 * update, its view update and measuring, and each view plugin's update.
 * Argument: the selector of the editor's content element.
 */
export const installBreakdown = `
  const view = document.querySelector(arguments[0]).cmTile.root.view;
  const times = {};
  window.__typingBreakdown = times;
  const wrap = (obj, name, label) => {
    const orig = obj[name];
    obj[name] = function (...args) {
      const t = performance.now();
      try { return orig.apply(this, args); } finally { (times[label] ??= []).push(performance.now() - t); }
    };
  };
  wrap(view.state.constructor.prototype, "applyTransaction", "state update");
  wrap(view, "update", "view update (all)");
  // Each slot of the state's configuration: its fields and computed facets, named by their value's keys.
  const { config, values } = view.state;
  config.dynamicSlots.forEach((_, i) => {
    const v = values[i];
    const what = v && typeof v === "object" ? Object.keys(v).slice(0, 4).join(",") || v.constructor.name : typeof v;
    if (typeof config.dynamicSlots[i] === "function") wrap(config.dynamicSlots, i, "state slot " + i + " " + what);
    else if (config.dynamicSlots[i] && typeof config.dynamicSlots[i].update === "function") wrap(config.dynamicSlots[i], "update", "state slot " + i + " " + what);
  });
  wrap(view, "measure", "view measure");
  view.plugins.forEach((p, i) => {
    if (p.value && typeof p.value.update === "function")
      wrap(p.value, "update", "plugin " + i + " " + Object.keys(p.value).slice(0, 4).join(","));
  });
`;

/** Per part, the median and the largest time over the keys, in ms, largest first. */
export const readBreakdown = `
  const out = [];
  for (const [label, v] of Object.entries(window.__typingBreakdown)) {
    const s = [...v].sort((a, b) => a - b);
    out.push([label, s[s.length >> 1], s[Math.floor(s.length * 0.95)], s.length]);
  }
  return out.sort((a, b) => b[2] - a[2]);
`;

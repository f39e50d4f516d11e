// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import type { LinePane } from "../common/scrollLines";
import { ScrollSync, type SyncClock } from "./scrollSync";

/**
 * A pane of `lines` lines, each `lineHeight` pixels, in a viewport of 100
 * pixels. jsdom lays nothing out, so the scroll offset is kept here: as in
 * a browser it is clamped, and its scroll event comes with the next frame.
 */
function pane(lines: number, lineHeight: number, frames: (() => void)[], writes: { count: number }) {
  const scroller = document.createElement("div");
  const content = document.createElement("div");
  scroller.append(content);
  document.body.append(scroller);
  const height = lines * lineHeight;
  let top = 0;
  Object.defineProperties(scroller, {
    scrollHeight: { get: () => height },
    clientHeight: { get: () => 100 },
    scrollTop: {
      get: () => top,
      set: (value: number) => {
        writes.count++;
        const next = Math.max(0, Math.min(height - 100, value));
        if (next === top) return;
        top = next;
        frames.push(() => scroller.dispatchEvent(new Event("scroll")));
      },
    },
  });
  const linePane: LinePane = {
    scroller,
    inputTarget: scroller,
    content,
    lineAtTop: () => top / lineHeight,
    offsetOfLine: (line) => line * lineHeight,
  };
  return linePane;
}

function setUp() {
  const frames: (() => void)[] = [];
  const timers = new Map<number, () => void>();
  let now = 0;
  let serial = 0;
  const clock: SyncClock = {
    now: () => now,
    frame: (run) => (frames.push(run), ++serial),
    cancelFrame: () => {},
    after: (run, ms) => {
      const id = ++serial;
      timers.set(id, () => {
        now += ms;
        run();
      });
      return id as unknown as ReturnType<typeof setTimeout>;
    },
    cancel: (id) => void timers.delete(id as unknown as number),
  };
  // The editor's lines are 20 pixels, the preview's 50.
  const writes = { editor: { count: 0 }, preview: { count: 0 } };
  const editor = pane(200, 20, frames, writes.editor);
  const preview = pane(200, 50, frames, writes.preview);
  const sync = new ScrollSync([editor, preview], clock);
  /** Runs frames (and the scroll events and follows they bring) until none is left. */
  const settle = () => {
    for (let i = 0; frames.length > 0; i++) {
      if (i > 100) throw new Error("the panes never come to rest");
      frames.shift()!();
    }
  };
  const elapse = (ms: number) => {
    now += ms;
  };
  const runTimers = () => {
    for (const [id, run] of [...timers]) {
      timers.delete(id);
      run();
    }
  };
  return { editor, preview, sync, settle, writes, elapse, runTimers };
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("two panes scrolling together", () => {
  it("the pane moved leads and the other follows to the same line, and nothing flows back", () => {
    const { editor, preview, settle, writes } = setUp();
    editor.scroller.scrollTop = 400; // line 20
    writes.editor.count = 0;
    settle();
    expect(preview.scroller.scrollTop).toBe(1000);
    expect(writes.editor.count).toBe(0);

    preview.scroller.scrollTop = 2500; // line 50
    writes.preview.count = 0;
    settle();
    expect(editor.scroller.scrollTop).toBe(1000);
    expect(writes.preview.count).toBe(0);
  });

  it("meets the ends at the ends", () => {
    const { editor, preview, settle } = setUp();
    editor.scroller.scrollTop = 400;
    settle();
    editor.scroller.scrollTop = 0;
    settle();
    expect(preview.scroller.scrollTop).toBe(0);
    // The editor's last screen is line 195 at the top, the preview's line 198.
    editor.scroller.scrollTop = 4000;
    settle();
    expect(preview.scroller.scrollTop).toBe(200 * 50 - 100);
  });

  it("while the reader works one pane, the other moving on its own is put back rather than followed", () => {
    const { editor, preview, settle, elapse } = setUp();
    editor.scroller.dispatchEvent(new Event("wheel"));
    editor.scroller.scrollTop = 400;
    settle();
    // A block above the top took its real size and the preview moved by itself.
    preview.scroller.scrollTop = 1300;
    settle();
    expect(editor.scroller.scrollTop).toBe(400);
    expect(preview.scroller.scrollTop).toBe(1000);

    // Long after the reader's last turn of the wheel, moving the preview is the reader's again.
    elapse(5000);
    preview.scroller.scrollTop = 1500;
    settle();
    expect(editor.scroller.scrollTop).toBe(600);
  });

  it("brings the follower to the leader's line when told to lead (a note opened), and stops once disposed", () => {
    const { editor, preview, sync, settle } = setUp();
    editor.scroller.scrollTop = 400;
    settle();
    // Stand-ins became blocks: the follower's own scroll offset is off the leader's line.
    Object.defineProperty(preview, "offsetOfLine", { value: (line: number) => line * 50 + 30 });
    sync.lead(editor);
    settle();
    expect(preview.scroller.scrollTop).toBe(1030);

    sync.dispose();
    editor.scroller.scrollTop = 800;
    settle();
    expect(preview.scroller.scrollTop).toBe(1030);
  });

  it("a jump that moves both panes on their own is left alone until they are still, then either leads again", () => {
    const { editor, preview, sync, settle, runTimers } = setUp();
    sync.holdStill();
    editor.scroller.scrollTop = 1000; // line 50
    preview.scroller.scrollTop = 2000; // line 40: the preview scrolls smoothly, and is not there yet
    settle();
    expect([editor.scroller.scrollTop, preview.scroller.scrollTop]).toEqual([1000, 2000]);
    runTimers();
    editor.scroller.scrollTop = 1200;
    settle();
    expect(preview.scroller.scrollTop).toBe(3000);
  });

  it("holds still for as long as the jump's target is awaited, however long that takes", async () => {
    const { editor, preview, sync, settle, runTimers } = setUp();
    let arrive = () => {};
    sync.holdStill(new Promise<void>((resolve) => (arrive = resolve)));
    runTimers();
    editor.scroller.scrollTop = 1000;
    settle();
    expect(preview.scroller.scrollTop).toBe(0);
    arrive();
    await Promise.resolve();
    runTimers();
    editor.scroller.scrollTop = 1200;
    settle();
    expect(preview.scroller.scrollTop).toBe(3000);
  });
});

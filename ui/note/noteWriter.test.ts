import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { NoteWriter } from "./noteWriter";

interface PendingWrite {
  path: string;
  text: string;
  finish: () => void;
  fail: (e: unknown) => void;
}

// The disk as the writer sees it: writes stay open until the test finishes them.
function recordingDisk() {
  const writes: PendingWrite[] = [];
  const write = (path: string, text: string) =>
    new Promise<void>((finish, fail) => writes.push({ path, text, finish: () => finish(), fail }));
  return { writes, write };
}

function setup() {
  const disk = recordingDisk();
  const saved: [string, string][] = [];
  const failures: unknown[] = [];
  const writer = new NoteWriter(disk.write, {
    saved: (p, t) => saved.push([p, t]),
    autosaveFailed: (e) => failures.push(e),
  });
  return { writer, disk, saved, failures };
}

describe("NoteWriter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("writes once, one second after the last change, with the last text", async () => {
    const { writer, disk, saved } = setup();
    writer.schedule("/v/a.md", () => "a");
    await vi.advanceTimersByTimeAsync(900);
    writer.schedule("/v/a.md", () => "ab");
    await vi.advanceTimersByTimeAsync(999);
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.writes.map((w) => w.text)).toEqual(["ab"]);
    disk.writes[0].finish();
    await vi.runAllTimersAsync();
    expect(saved).toEqual([["/v/a.md", "ab"]]);
  });

  it("the timed save reads the text when it fires, not when it is armed", async () => {
    const { writer, disk } = setup();
    let text = "a";
    writer.schedule("/v/a.md", () => text);
    expect(writer.scheduled).toBe(true);
    text = "abc";
    await vi.advanceTimersByTimeAsync(1000);
    expect(writer.scheduled).toBe(false);
    expect(disk.writes.map((w) => w.text)).toEqual(["abc"]);
  });

  it("an immediate save replaces the timed one", async () => {
    const { writer, disk } = setup();
    writer.schedule("/v/a.md", () => "draft");
    const done = writer.saveNow("/v/a.md", "final");
    await vi.advanceTimersByTimeAsync(5000);
    expect(disk.writes.map((w) => w.text)).toEqual(["final"]);
    disk.writes[0].finish();
    await expect(done).resolves.toBeUndefined();
  });

  it("a later write never starts before an earlier one has finished", async () => {
    const { writer, disk, saved } = setup();
    const first = writer.saveNow("/v/a.md", "one");
    const second = writer.saveNow("/v/a.md", "two");
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes.map((w) => w.text)).toEqual(["one"]);
    disk.writes[0].finish();
    await first;
    await vi.advanceTimersByTimeAsync(0);
    expect(disk.writes.map((w) => w.text)).toEqual(["one", "two"]);
    disk.writes[1].finish();
    await second;
    expect(saved.map(([, t]) => t)).toEqual(["one", "two"]);
  });

  it("a failed timed save is reported and does not block later writes", async () => {
    const { writer, disk, saved, failures } = setup();
    writer.schedule("/v/a.md", () => "x");
    await vi.advanceTimersByTimeAsync(1000);
    disk.writes[0].fail("disco pieno");
    await vi.advanceTimersByTimeAsync(0);
    expect(failures).toEqual(["disco pieno"]);
    expect(saved).toEqual([]);
    const retry = writer.saveNow("/v/a.md", "x");
    await vi.advanceTimersByTimeAsync(0);
    disk.writes[1].finish();
    await retry;
    expect(saved).toEqual([["/v/a.md", "x"]]);
  });

  it("an immediate save rejects with the host's error", async () => {
    const { writer, disk, failures } = setup();
    const done = writer.saveNow("/v/a.md", "x");
    await vi.advanceTimersByTimeAsync(0);
    disk.writes[0].fail("Permesso negato");
    await expect(done).rejects.toBe("Permesso negato");
    expect(failures).toEqual([]);
  });

  it("idle waits for every write already asked for", async () => {
    const { writer, disk } = setup();
    void writer.saveNow("/v/a.md", "1").catch(() => {});
    void writer.saveNow("/v/b.md", "2");
    let settled = false;
    void writer.idle().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    disk.writes[0].fail("x");
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    disk.writes[1].finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(true);
  });
});

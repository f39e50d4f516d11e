import { describe, expect, it } from "vitest";
import { writeFittingList } from "./usePersistentHistory";

/** A storage that refuses any value longer than `limit` characters, as a full quota does. */
function cappedStorage(limit: number, initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    setItem(key: string, value: string) {
      if (value.length > limit) throw new DOMException("quota", "QuotaExceededError");
      items.set(key, value);
    },
  };
}

describe("storing the history", () => {
  const entries = Array.from({ length: 50 }, (_, i) => ({ id: `r${i}`, response: "x".repeat(100) }));

  it("stores everything when it fits", () => {
    const storage = cappedStorage(1e6);
    expect(writeFittingList(storage, "fol:history", entries)).toBe(50);
    expect(JSON.parse(storage.items.get("fol:history")!)).toHaveLength(50);
  });

  it("a refused write keeps the newest entries that fit and never touches other settings", () => {
    const storage = cappedStorage(2000, { "fol:model": '"claude-opus-4-7"' });
    const stored = writeFittingList(storage, "fol:history", entries);
    expect(stored).toBeGreaterThan(0);
    expect(stored).toBeLessThan(50);
    const kept = JSON.parse(storage.items.get("fol:history")!);
    expect(kept.map((e: { id: string }) => e.id)).toEqual(entries.slice(0, stored).map((e) => e.id));
    expect(storage.items.get("fol:model")).toBe('"claude-opus-4-7"');
  });

  it("with no room at all it stores an empty list rather than fail", () => {
    const storage = cappedStorage(2);
    expect(writeFittingList(storage, "fol:history", entries)).toBe(0);
    expect(storage.items.get("fol:history")).toBe("[]");
  });
});

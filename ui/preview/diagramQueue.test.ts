import { describe, expect, it } from "vitest";
import { DiagramQueue, type DiagramResult } from "./diagramQueue";

/** A drawing function whose calls the test finishes by hand, in any order. */
function manualDraw() {
  const calls: { code: string; finish: () => void; fail: (e: unknown) => void }[] = [];
  const draw = (code: string) =>
    new Promise<string>((resolve, reject) => {
      calls.push({ code, finish: () => resolve(`<svg>${code}</svg>`), fail: reject });
    });
  return { calls, draw };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe("DiagramQueue", () => {
  it("draws one source once, however many blocks ask, and keeps the drawing", async () => {
    const { calls, draw } = manualDraw();
    const queue = new DiagramQueue(draw);
    const a = queue.request("graph TD");
    const b = queue.request("graph TD");
    await tick();
    expect(calls.map((c) => c.code)).toEqual(["graph TD"]);
    calls[0].finish();
    expect(await a.result).toEqual({ svg: "<svg>graph TD</svg>" });
    expect(await b.result).toEqual({ svg: "<svg>graph TD</svg>" });
    expect(queue.peek("graph TD")).toEqual({ svg: "<svg>graph TD</svg>" });
    expect(await queue.request("graph TD").result).toEqual({ svg: "<svg>graph TD</svg>" });
    expect(calls).toHaveLength(1);
  });

  it("draws one at a time, in the order asked, and skips what nobody waits for any more", async () => {
    const { calls, draw } = manualDraw();
    const queue = new DiagramQueue(draw);
    queue.request("v1");
    const stale = queue.request("v2");
    const latest = queue.request("v3");
    await tick();
    expect(calls.map((c) => c.code)).toEqual(["v1"]);
    stale.cancel();
    calls[0].finish();
    await tick();
    expect(calls.map((c) => c.code)).toEqual(["v1", "v3"]);
    calls[1].finish();
    expect(await latest.result).toEqual({ svg: "<svg>v3</svg>" });
    expect(queue.peek("v2")).toBeUndefined();
    // Asked again later, the skipped source is drawn after all.
    const again = queue.request("v2");
    await tick();
    calls[2].finish();
    expect(await again.result).toEqual({ svg: "<svg>v2</svg>" });
  });

  it("keeps waiting for a source while any block still asks for it", async () => {
    const { calls, draw } = manualDraw();
    const queue = new DiagramQueue(draw);
    queue.request("first");
    const gone = queue.request("shared");
    const stays = queue.request("shared");
    gone.cancel();
    gone.cancel();
    calls[0].finish();
    await tick();
    expect(calls.map((c) => c.code)).toEqual(["first", "shared"]);
    calls[1].finish();
    expect(await stays.result).toEqual({ svg: "<svg>shared</svg>" });
  });

  it.each([
    ["an error's message", new Error("Parse error on line 2"), "Parse error on line 2"],
    ["anything else in text form", "bad diagram", "bad diagram"],
  ])("reports a failure as %s and remembers it", async (_, failure, message) => {
    const { calls, draw } = manualDraw();
    const queue = new DiagramQueue(draw);
    const request = queue.request("graph ??");
    await tick();
    calls[0].fail(failure);
    const expected: DiagramResult = { error: message };
    expect(await request.result).toEqual(expected);
    expect(queue.peek("graph ??")).toEqual(expected);
    // A failed drawing does not stop the next one.
    queue.request("next");
    await tick();
    expect(calls.map((c) => c.code)).toEqual(["graph ??", "next"]);
  });

  it("forgets the least recently used drawing beyond its capacity", async () => {
    const queue = new DiagramQueue(async (code) => code, 2);
    await queue.request("a").result;
    await queue.request("b").result;
    await queue.request("a").result;
    await queue.request("c").result;
    expect([queue.peek("a"), queue.peek("b"), queue.peek("c")]).toEqual([{ svg: "a" }, undefined, { svg: "c" }]);
  });
});

import { describe, expect, it, vi } from "vitest";
import type { OpenRequest } from "../bridge/app";
import { followOpenRequests, type OpenRequestSource } from "./openRequests";

/** A host stand-in: a queue of one, an event, and takes that answer when told to. */
function fakeHost() {
  let pending: OpenRequest | null = null;
  let arrived: (() => void) | null = null;
  const answers: Array<() => void> = [];
  const log: string[] = [];
  const source: OpenRequestSource = {
    listen: async (onArrived) => {
      log.push("listen");
      arrived = onArrived;
      return () => {
        log.push("unlisten");
        arrived = null;
      };
    },
    take: () =>
      new Promise((resolve) => {
        log.push("take");
        const taken = pending;
        pending = null;
        answers.push(() => resolve(taken));
      }),
  };
  return {
    source,
    log,
    /** A launch: the host keeps the latest request and fires the event. */
    launch(request: OpenRequest) {
      pending = request;
      arrived?.();
    },
    /** Answers the oldest take still waiting. */
    async answer() {
      answers.shift()?.();
      await new Promise((r) => setTimeout(r, 0));
    },
    get waiting() {
      return answers.length;
    },
  };
}

const note = (name: string): OpenRequest => ({ vault: "/home/ada/vault", note: `/home/ada/vault/${name}` });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("followOpenRequests", () => {
  it("takes the request that waited from before the page started, once subscribed", async () => {
    const host = fakeHost();
    host.launch(note("avvio.md"));
    const open = vi.fn();
    followOpenRequests(host.source, open, vi.fn());
    await flush();
    expect(host.log).toEqual(["listen", "take"]);
    await host.answer();
    expect(open.mock.calls).toEqual([[note("avvio.md")]]);
  });

  it("a launch during a take is taken after it, so requests open in the order they came", async () => {
    const host = fakeHost();
    const open = vi.fn();
    followOpenRequests(host.source, open, vi.fn());
    await flush();
    await host.answer(); // the start-up take: nothing waited
    host.launch(note("a.md"));
    host.launch(note("b.md")); // while a.md is being taken
    expect(host.waiting).toBe(1);
    await host.answer();
    expect(host.waiting).toBe(1); // taken again for the launch that came meanwhile
    await host.answer();
    expect(open.mock.calls.map(([r]) => r)).toEqual([note("a.md"), note("b.md")]);
    host.launch(note("c.md"));
    await host.answer();
    expect(open.mock.calls.map(([r]) => r)).toEqual([note("a.md"), note("b.md"), note("c.md")]);
  });

  it("errors go to the report, and a stopped follower opens nothing more and unsubscribes", async () => {
    const host = fakeHost();
    const open = vi.fn();
    const report = vi.fn();
    const failing: OpenRequestSource = { ...host.source, take: () => Promise.reject("Folioray si sta chiudendo") };
    followOpenRequests(failing, open, report);
    await flush();
    expect(report).toHaveBeenCalledWith("Folioray si sta chiudendo");

    const stop = followOpenRequests(host.source, open, report);
    await flush();
    host.launch(note("tardi.md"));
    stop();
    await host.answer();
    await host.answer();
    expect(open).not.toHaveBeenCalled();
    expect(host.log).toContain("unlisten");
  });

  it("stopping before the subscription settles still unsubscribes", async () => {
    const host = fakeHost();
    const stop = followOpenRequests(host.source, vi.fn(), vi.fn());
    stop();
    await flush();
    expect(host.log).toEqual(["listen", "unlisten"]);
  });
});

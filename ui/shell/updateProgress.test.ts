import { describe, expect, it } from "vitest";
import type { DownloadEvent } from "../bridge/updater";
import { nextProgress, START_PROGRESS } from "./updateProgress";

const started = (contentLength?: number): DownloadEvent => ({ event: "Started", data: contentLength === undefined ? {} : { contentLength } });
const chunk = (chunkLength: number): DownloadEvent => ({ event: "Progress", data: { chunkLength } });
const finished: DownloadEvent = { event: "Finished" };

/** The percentages shown after each event. */
function bar(events: DownloadEvent[]): number[] {
  let p = START_PROGRESS;
  return events.map((e) => (p = nextProgress(p, e)).pct);
}

describe("download progress", () => {
  it.each([
    ["rounds to the nearest whole percent", [started(1000), chunk(4), chunk(1), chunk(490), chunk(505), finished], [0, 0, 1, 50, 100, 100]],
    ["rounds a half up", [started(200), chunk(1), chunk(2)], [0, 1, 2]],
    ["keeps the bar at 0 without an announced size, until the end", [started(), chunk(500), chunk(500), finished], [0, 0, 0, 100]],
    ["treats an announced 0 as no size", [started(0), chunk(10), finished], [0, 0, 100]],
    ["never shows more than 100 when more bytes arrive than announced", [started(100), chunk(90), chunk(30), chunk(30)], [0, 90, 100, 100]],
    ["sets 100 on Finished even when bytes fell short", [started(1000), chunk(10), finished], [0, 1, 100]],
  ])("%s", (_name, events, expected) => {
    expect(bar(events)).toEqual(expected);
  });
});

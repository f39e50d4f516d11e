import { describe, expect, it } from "vitest";
import type { OpenRequest } from "../bridge/app";
import { adoptLaunchRequest } from "./launchRequest";

describe("the file the app was started with", () => {
  it.each<{ what: string; request: OpenRequest | null; stored: Record<string, unknown>; error: string | null }>([
    { what: "nothing", request: null, stored: {}, error: null },
    { what: "a note", request: { vault: "/d/diario", note: "/d/diario/oggi.md" }, stored: { "fol:vault": "/d/diario", "fol:active": "/d/diario/oggi.md" }, error: null },
    { what: "a folder", request: { vault: "/d/progetti", note: null }, stored: { "fol:vault": "/d/progetti", "fol:active": null }, error: null },
    { what: "a file that cannot be opened", request: { error: "Il file /d/x.md non esiste" }, stored: {}, error: "Il file /d/x.md non esiste" },
  ])("$what: becomes the stored vault and note, or its error is told", ({ request, stored, error }) => {
    const written: Record<string, unknown> = {};
    expect(adoptLaunchRequest(request, (key, value) => (written[key] = value))).toBe(error);
    expect(written).toEqual(stored);
  });
});

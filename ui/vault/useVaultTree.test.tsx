// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../common/testSupport/deferred";
import type { VaultEntry } from "./vault";
import { useVaultTree } from "./useVaultTree";

type Listing = ReturnType<typeof deferred<VaultEntry[]>>;
const listings = new Map<string, Listing>();
vi.mock("./vault", async (original) => ({
  ...(await original<typeof import("./vault")>()),
  listVault: (path: string) => listings.get(path)!.promise,
}));
vi.mock("./vaultAccess", () => ({ openVault: async () => {} }));
vi.mock("../bridge/errorText", () => ({ alertError: vi.fn() }));

const note: VaultEntry = { name: "nota.md", path: "/v/nota.md", isDirectory: false };

beforeEach(() => {
  listings.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("the vault's tree", () => {
  it.each([
    ["listed", (l: Listing) => l.resolve([note]), [note]],
    ["empty", (l: Listing) => l.resolve([]), []],
    ["unreadable", (l: Listing) => l.reject("Impossibile leggere la cartella"), []],
  ])("says nothing of the folder until its first listing is %s", async (_case, settle, entries) => {
    const listing = deferred<VaultEntry[]>();
    listings.set("/v", listing);
    const { result } = renderHook(() => useVaultTree("/v"));
    expect(result.current).toMatchObject({ entries: [], listed: false });
    settle(listing);
    await waitFor(() => expect(result.current.listed).toBe(true));
    expect(result.current.entries).toEqual(entries);
  });

  it("is listed while another vault's listing is on its way only once that one has come", async () => {
    listings.set("/v", deferred());
    listings.set("/w", deferred());
    const { result, rerender } = renderHook(({ path }) => useVaultTree(path), { initialProps: { path: "/v" } });
    listings.get("/v")!.resolve([note]);
    await waitFor(() => expect(result.current.listed).toBe(true));
    rerender({ path: "/w" });
    expect(result.current.listed).toBe(false);
    listings.get("/w")!.resolve([]);
    await waitFor(() => expect(result.current.listed).toBe(true));
    expect(result.current.entries).toEqual([]);
  });
});

import { describe, expect, it } from "vitest";
import { createRunnerClient } from "./client";
import { FakeHost } from "./fakeHost";
import { isLocalUrl, ProviderDirectory, providerProblem, readUserProviders, splitModelRef, type ProviderConfig } from "./providers";

const local: ProviderConfig = { id: "locale", name: "Server locale", protocol: "openai-compatible", baseUrl: "http://127.0.0.1:11434/v1", keyRequired: false, models: [{ id: "llama3:8b", name: "llama3:8b" }] };
const openai: ProviderConfig = { id: "openai", name: "OpenAI", protocol: "openai-compatible", baseUrl: "https://api.openai.com/v1", keyRequired: true, models: [] };

describe("providers as data", () => {
  it.each([
    ["claude-opus-4-7", { provider: "anthropic", model: "claude-opus-4-7" }],
    ["locale::llama3:8b", { provider: "locale", model: "llama3:8b" }],
    ["openai::gpt/4::x", { provider: "openai", model: "gpt/4::x" }],
  ])("a model reference names its provider (%s)", (ref, expected) => {
    expect(splitModelRef(ref)).toEqual(expected);
  });

  it.each([
    ["http://127.0.0.1:11434/v1", true],
    ["http://localhost:1234/v1", true],
    ["http://192.168.1.20:8000/v1", true],
    ["http://[::1]:8080/v1", true],
    ["https://api.openai.com/v1", false],
    ["http://172.32.0.1/v1", false],
    ["non un url", false],
  ])("%s is local: %s", (url, isLocal) => {
    expect(isLocalUrl(url)).toBe(isLocal);
  });

  it.each([
    [{ ...openai, baseUrl: "http://api.example.com/v1" }, "solo su https"],
    [{ ...openai, id: "anthropic" }, "Esiste già"],
    [{ ...openai, id: "Con Spazi" }, "lettere minuscole"],
    [{ ...openai, baseUrl: "https://u:p@api.example.com/v1" }, "credenziali"],
    [{ ...openai, baseUrl: "file:///etc" }, "http:// o https://"],
  ])("a provider that would leak or clash is refused (%#)", (p, why) => {
    expect(providerProblem(p, [])).toContain(why);
  });

  it("reads back only usable stored providers", () => {
    expect(readUserProviders([local, { ...openai, protocol: "ftp" }, { ...local }, "rotto"])).toEqual([local]);
  });

  it("sends a user provider's model to it with its endpoint, and a bare id as before", async () => {
    const host = new FakeHost();
    const client = createRunnerClient(host, () => new ProviderDirectory([local, openai]));
    await client.runPrompt("e1", "anthropic", "locale::llama3:8b", "ciao", { maxTokens: 10 }, { onDelta() {}, onDone() {}, onError() {} });
    expect(host.runs.get("e1")!.args).toMatchObject({
      provider: "locale",
      model: "llama3:8b",
      endpoint: { protocol: "openai-compatible", baseUrl: "http://127.0.0.1:11434/v1", keyRequired: false },
    });
    await client.runPrompt("e2", "anthropic", "claude-opus-4-7", "ciao", {}, { onDelta() {}, onDone() {}, onError() {} });
    expect(host.runs.get("e2")!.args).not.toHaveProperty("endpoint");
    host.hasKey = false;
    expect(await client.canRun("locale::llama3:8b")).toBe(true);
    expect(await client.canRun("openai::gpt-4o")).toBe(false);
    expect(await client.canRun("ignoto::x")).toBe(false);
    expect(new ProviderDirectory([local]).isLocal("locale::llama3:8b")).toBe(true);
  });
});

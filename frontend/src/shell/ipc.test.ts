import { beforeEach, describe, expect, it } from "vitest";
import { callbacks } from "./bridge";
import { createCallbackRegistry } from "./callback-registry";
import { currentWindowLabel, invoke } from "./index";
import { installFakeBackend } from "./fake-backend";

describe("invoke", () => {
  let backend: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    backend = installFakeBackend();
  });

  it("posts the command, its two callback ids and its arguments as JSON", () => {
    void invoke("get_diff", { request: { repoPath: "/r", filePath: "a b", staged: true } });
    void invoke("get_settings");

    expect(backend.postMessage.mock.calls[0][0].payload).toBeTypeOf("string");
    const [withArgs, withoutArgs] = backend.posted;
    expect(withArgs).toEqual({
      cmd: "get_diff",
      callback: expect.any(Number),
      error: expect.any(Number),
      payload: { request: { repoPath: "/r", filePath: "a b", staged: true } },
    });
    expect(withArgs.callback).not.toBe(withArgs.error);
    expect(withoutArgs).toMatchObject({ cmd: "get_settings", payload: {} });
  });

  it.each([
    ["resolves with the reply", "reply", { themeMode: "Dark" }],
    ["rejects with the error value", "fail", "Command nope not found"],
  ] as const)("%s and frees both callback ids", async (_name, answer, value) => {
    const before = callbacks.size;
    const result = invoke("some_command");
    const command = backend.last();
    expect(callbacks.size).toBe(before + 2);

    backend[answer](command, value);
    if (answer === "reply") await expect(result).resolves.toEqual(value);
    else await expect(result).rejects.toBe(value);
    expect(callbacks.size).toBe(before);

    // A second answer to either id is dropped: the promise has settled for good.
    expect(callbacks.settle(command.callback, "again")).toBe(false);
    expect(callbacks.settle(command.error, "again")).toBe(false);
  });

  it("rejects with a text and frees its ids when the back end cannot be reached", async () => {
    window.webkit = undefined;
    const before = callbacks.size;
    await expect(invoke("get_settings")).rejects.toMatch(/ipc message handler/);
    expect(callbacks.size).toBe(before);
  });

  it("rejects when the arguments cannot be serialised", async () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const before = callbacks.size;
    await expect(invoke("x", cyclic)).rejects.toBeTypeOf("string");
    expect(callbacks.size).toBe(before);
  });
});

describe("callback registry", () => {
  it("never hands out an id twice or the id 0, even when the source repeats", () => {
    const source = [5, 5, 0, 5, 9];
    const registry = createCallbackRegistry(() => source.shift() as number);
    expect([registry.register(() => {}, false), registry.register(() => {}, false)]).toEqual([5, 9]);
  });

  it("keeps a persistent callback and drops a once callback after its call", () => {
    const calls: string[] = [];
    const registry = createCallbackRegistry();
    const persistent = registry.register((value) => calls.push(`p:${value}`), false);
    const single = registry.register((value) => calls.push(`o:${value}`), true);

    expect([registry.settle(persistent, 1), registry.settle(persistent, 2)]).toEqual([true, true]);
    expect([registry.settle(single, 1), registry.settle(single, 2)]).toEqual([true, false]);
    expect(calls).toEqual(["p:1", "p:2", "o:1"]);
  });
});

describe("currentWindowLabel", () => {
  it("reads the label the back end injected", () => {
    window.__PELMOR_WINDOW__ = Object.freeze({ label: "clone-repository" });
    expect(currentWindowLabel()).toBe("clone-repository");
  });
});

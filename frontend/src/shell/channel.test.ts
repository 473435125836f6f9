import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { callbacks } from "./bridge";
import { Channel, invoke } from "./index";
import { installFakeBackend } from "./fake-backend";

describe("Channel", () => {
  let backend: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    backend = installFakeBackend();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("travels in a command's arguments as a reference to its callback", () => {
    const channel = new Channel();
    void invoke("clone_repository", { request: { url: "u" }, onProgress: channel });
    expect(backend.last().payload).toEqual({ request: { url: "u" }, onProgress: `__CHANNEL__:${channel.id}` });
  });

  it("delivers out-of-order messages in index order and frees its callback at the end", () => {
    const received: unknown[] = [];
    const channel = new Channel<{ step: string }>((message) => received.push(message));
    const before = callbacks.size;

    backend.send(channel.id, { index: 2, message: { step: "c" } });
    backend.send(channel.id, { index: 0, message: { step: "a" } });
    backend.send(channel.id, { index: 3, end: true });
    expect(received).toEqual([{ step: "a" }]);
    expect(callbacks.size).toBe(before);

    backend.send(channel.id, { index: 1, message: { step: "b" } });
    expect(received).toEqual([{ step: "a" }, { step: "b" }, { step: "c" }]);
    expect(callbacks.size).toBe(before - 1);

    backend.send(channel.id, { index: 3, message: { step: "late" } });
    expect(received).toHaveLength(3);
  });

  it("uses the handler assigned after construction", () => {
    const channel = new Channel<number>();
    const received: number[] = [];
    channel.onmessage = (message) => received.push(message);
    backend.send(channel.id, { index: 0, message: 7 });
    expect(received).toEqual([7]);
  });

  it("re-raises a handler's exception on a later turn without stopping the messages", () => {
    vi.useFakeTimers();
    const received: number[] = [];
    const channel = new Channel<number>((message) => {
      received.push(message);
      if (message === 0) throw new Error("handler failed");
    });

    backend.send(channel.id, { index: 0, message: 0 });
    backend.send(channel.id, { index: 1, message: 1 });
    expect(received).toEqual([0, 1]);
    expect(() => vi.runAllTimers()).toThrow("handler failed");
  });
});

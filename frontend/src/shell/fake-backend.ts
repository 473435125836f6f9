import { vi } from "vitest";

import type { IpcMessage } from "./bridge";

/** One command as the page posted it. */
export interface PostedCommand {
  cmd: string;
  callback: number;
  error: number;
  payload: Record<string, unknown>;
}

/**
 * Stands in for WebKit's `ipc` message handler, which exists only inside the application's
 * webviews, and answers the way the back end does: through `window.__PELMOR_IPC__`.
 */
export function installFakeBackend() {
  const posted: PostedCommand[] = [];
  const postMessage = vi.fn((message: IpcMessage) => {
    posted.push({ ...message, payload: JSON.parse(message.payload) as Record<string, unknown> });
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return {
    posted,
    postMessage,
    last: () => posted[posted.length - 1],
    reply: (command: PostedCommand, value: unknown) => window.__PELMOR_IPC__.settle(command.callback, value),
    fail: (command: PostedCommand, value: unknown) => window.__PELMOR_IPC__.settle(command.error, value),
    send: (id: number, value: unknown) => window.__PELMOR_IPC__.settle(id, value),
  };
}

/** What an answering back end does with one command: the value it answers, or a thrown failure. */
export type Answer = (cmd: string, payload: Record<string, unknown>) => unknown;

/**
 * A fake back end that answers every command itself, on a later turn as the real one does; a
 * thrown value becomes the command's failure. `calls` records every command in the order posted.
 */
export function installAnsweringBackend(answer: Answer) {
  const calls: { cmd: string; payload: Record<string, unknown> }[] = [];
  const postMessage = vi.fn((message: IpcMessage) => {
    const payload = JSON.parse(message.payload) as Record<string, unknown>;
    calls.push({ cmd: message.cmd, payload });
    queueMicrotask(() => {
      let value: unknown;
      try {
        value = answer(message.cmd, payload);
      } catch (failure) {
        window.__PELMOR_IPC__.settle(message.error, failure);
        return;
      }
      window.__PELMOR_IPC__.settle(message.callback, value ?? null);
    });
  });
  window.webkit = { messageHandlers: { ipc: { postMessage } } };
  return { calls, names: () => calls.map((call) => call.cmd) };
}

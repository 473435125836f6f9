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

import { createCallbackRegistry } from "./callback-registry";
import { createEventRegistry, type EventDelivery } from "./event-registry";

/** The page's one registry of callbacks that the back end settles by id. */
export const callbacks = createCallbackRegistry();

/** The page's one registry of app-wide event listeners. */
export const listeners = createEventRegistry();

/** One command call as the back end's `ipc` message handler receives it. */
export interface IpcMessage {
  cmd: string;
  callback: number;
  error: number;
  /** The arguments object as JSON text. */
  payload: string;
}

/** Hands one command call to the back end's `ipc` message handler. */
export function postToBackend(message: IpcMessage): void {
  const handler = window.webkit?.messageHandlers?.ipc;
  if (!handler) throw new Error("the back end's ipc message handler is not available");
  handler.postMessage(message);
}

// The back end reaches the page only through this object: replies, channel messages, events.
window.__PELMOR_IPC__ = Object.freeze({
  settle(id: number, value: unknown): void {
    callbacks.settle(id, value);
  },
  event(delivery: EventDelivery): void {
    listeners.dispatch(delivery);
  },
});

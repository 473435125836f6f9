import { listeners } from "./bridge";
import type { EventHandler, ListenTarget } from "./event-registry";
import { invoke } from "./ipc";

export type UnlistenFn = () => void;

function toListenTarget(target: string | ListenTarget | undefined): ListenTarget {
  if (target === undefined) return { kind: "Any" };
  if (typeof target === "string") return { kind: "AnyLabel", label: target };
  return target;
}

/**
 * Registers `handler` for an app-wide event. A string target is a window label: the listener
 * then receives broadcasts and the events emitted to that label only.
 */
export function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
  target?: string | ListenTarget,
): UnlistenFn {
  const id = listeners.add(event, handler as EventHandler, toListenTarget(target));
  return () => listeners.remove(id);
}

/** Like `listen`, for the first matching event only. */
export function once<T = unknown>(event: string, handler: EventHandler<T>, target?: string | ListenTarget): UnlistenFn {
  const unlisten = listen<T>(
    event,
    (received) => {
      unlisten();
      handler(received);
    },
    target,
  );
  return unlisten;
}

/** Sends an event to every window. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** Sends an event to the windows of one label. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: label, event, payload: payload ?? null });
}

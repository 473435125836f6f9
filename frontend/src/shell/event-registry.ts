import { reraiseAsync } from "./message-order";

/** Which deliveries a listener accepts: all of them, or broadcasts and those sent to one label. */
export type ListenTarget = { kind: "Any" } | { kind: "AnyLabel"; label: string };

/** What a listener receives; `id` is the listener's own id. */
export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

/** What the back end delivers: `target` is the label of an emit-to, null for a broadcast. */
export interface EventDelivery {
  event: string;
  payload: unknown;
  target: string | null;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export interface EventRegistry {
  add(event: string, handler: EventHandler, target: ListenTarget): number;
  remove(id: number): void;
  dispatch(delivery: EventDelivery): void;
}

function accepts(target: ListenTarget, deliveredTo: string | null): boolean {
  if (target.kind === "Any") return true;
  return deliveredTo === null || deliveredTo === target.label;
}

export function createEventRegistry(reraise: (error: unknown) => void = reraiseAsync): EventRegistry {
  const listeners = new Map<number, { event: string; handler: EventHandler; target: ListenTarget }>();
  let lastId = 0;
  return {
    add(event, handler, target) {
      lastId += 1;
      listeners.set(lastId, { event, handler, target });
      return lastId;
    },
    remove(id) {
      listeners.delete(id);
    },
    dispatch({ event, payload, target }) {
      // A snapshot, so handlers that add or remove listeners do not change this delivery.
      for (const [id, listener] of [...listeners]) {
        if (!listeners.has(id) || listener.event !== event || !accepts(listener.target, target)) continue;
        try {
          listener.handler({ event, id, payload });
        } catch (error) {
          reraise(error);
        }
      }
    },
  };
}

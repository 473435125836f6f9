/** A function the back end can call by numeric id through `settle`. */
export type Callback = (value: unknown) => void;

export interface CallbackRegistry {
  /** Registers `fn` and returns its id; a `once` callback is removed when it is settled. */
  register(fn: Callback, once: boolean): number;
  unregister(id: number): void;
  /** Calls the callback of `id` with `value`; returns false when no callback has that id. */
  settle(id: number, value: unknown): boolean;
  readonly size: number;
}

/**
 * Random ids rather than a counter: a reloaded page must not receive the replies and channel
 * messages the back end still sends to the previous document's ids.
 */
export function randomCallbackId(): number {
  const buffer = new Uint32Array(1);
  crypto.getRandomValues(buffer);
  return buffer[0];
}

export function createCallbackRegistry(nextId: () => number = randomCallbackId): CallbackRegistry {
  const callbacks = new Map<number, { fn: Callback; once: boolean }>();
  return {
    register(fn, once) {
      let id = nextId();
      while (id === 0 || callbacks.has(id)) id = nextId();
      callbacks.set(id, { fn, once });
      return id;
    },
    unregister(id) {
      callbacks.delete(id);
    },
    settle(id, value) {
      const entry = callbacks.get(id);
      if (!entry) return false;
      if (entry.once) callbacks.delete(id);
      entry.fn(value);
      return true;
    },
    get size() {
      return callbacks.size;
    },
  };
}

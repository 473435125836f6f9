/**
 * A value held outside React's state, for `useSyncExternalStore(store.subscribe, store.get)`: a
 * change redraws only the components that read it, and code outside React reads it synchronously.
 */
export interface Store<T> {
  get(): T;
  /** Replaces the value and tells every subscriber; the same value again tells no one. */
  set(next: T): void;
  subscribe(subscriber: () => void): () => void;
  /** Drops every subscriber, for a store whose owner has gone. */
  clear(): void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const subscribers = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      if (Object.is(next, value)) return;
      value = next;
      // A subscriber may unsubscribe itself or subscribe another while it runs.
      for (const subscriber of [...subscribers]) subscriber();
    },
    subscribe(subscriber) {
      subscribers.add(subscriber);
      return () => void subscribers.delete(subscriber);
    },
    clear: () => subscribers.clear(),
  };
}

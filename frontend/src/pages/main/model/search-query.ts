/**
 * The title bar's search text, held outside React state: a key typed into the field redraws the
 * field and what reads the text as it changes, never the whole workspace. The workspace follows
 * only whether a search is active.
 */
export interface SearchQuery {
  get(): string;
  set(query: string): void;
  subscribe(listener: () => void): () => void;
}

export function createSearchQuery(initial = ""): SearchQuery {
  let query = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => query,
    set(next) {
      if (next === query) return;
      query = next;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

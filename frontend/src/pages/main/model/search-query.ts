import { createStore } from "../../../shared/store";

/** The pause in typing after which a query is searched, and the Log brought forward for it. */
export const SEARCH_DEBOUNCE_MS = 300;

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
  const { get, set, subscribe } = createStore(initial);
  return { get, set, subscribe };
}

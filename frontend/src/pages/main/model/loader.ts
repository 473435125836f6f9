import { errorText } from "../../../shared/error-text";

/** What a view reads of one kind of repository state. */
export interface LoaderState<T> {
  value: T | null;
  loading: boolean;
  error: string | null;
}

export interface LoadOptions {
  /** No loading flag, and skipped while another load runs (the reload on window focus). */
  silent?: boolean;
  /** Rejects with the failure after recording it, for callers that act on it. */
  rethrow?: boolean;
}

export interface Loader<T> {
  state(): LoaderState<T>;
  /**
   * Settles once the state shows a reply read no earlier than this load: when a newer load
   * started meanwhile, only after that one has settled too.
   */
  load(options?: LoadOptions): Promise<void>;
  /** Forgets the value and makes every load still running stale. */
  reset(): void;
}

/**
 * One kind of repository state read from the back end. Loads are numbered: a reply is applied
 * only while no newer load has started since, so a slow early reply never overwrites a later one.
 */
export function createLoader<T>(fetch: () => Promise<T>, onChange: (state: LoaderState<T>) => void): Loader<T> {
  let state: LoaderState<T> = { value: null, loading: false, error: null };
  let latest = 0;
  let running = 0;
  // The load started last, whose reply is the one the state takes.
  let newest: Promise<void> = Promise.resolve();

  const set = (next: Partial<LoaderState<T>>) => {
    state = { ...state, ...next };
    onChange(state);
  };

  return {
    state: () => state,
    async load(options = {}) {
      if (options.silent && running > 0) return;
      const number = ++latest;
      running += 1;
      if (!options.silent) set({ loading: true });
      const attempt = (async () => {
        try {
          const value = await fetch();
          if (number === latest) set({ value, error: null });
        } catch (failure) {
          if (number === latest) set({ error: errorText(failure) });
          if (options.rethrow) throw failure;
        } finally {
          running -= 1;
          if (number === latest && state.loading) set({ loading: false });
        }
      })();
      newest = attempt.catch(() => undefined);
      await attempt;
      // A caller that acts on what it loaded (a toast that names the outcome) must see the reply
      // the state shows, which a load started meanwhile supplies.
      for (let waited = newest; ; waited = newest) {
        await waited;
        if (waited === newest) return;
      }
    },
    reset() {
      latest += 1;
      set({ value: null, loading: false, error: null });
    },
  };
}

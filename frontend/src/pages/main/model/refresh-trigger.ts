/**
 * Runs a refresh when asked; asked again while one runs, it runs once more afterwards, however
 * often it was asked in between.
 */
export interface RefreshTrigger {
  trigger(): void;
  /** Drops the queued run (the one in progress finishes on its own). */
  reset(): void;
}

export function createRefreshTrigger(refresh: () => Promise<unknown>): RefreshTrigger {
  let running = false;
  let queued = false;

  const run = async () => {
    running = true;
    try {
      do {
        queued = false;
        await refresh().catch(() => undefined);
      } while (queued);
    } finally {
      running = false;
    }
  };

  return {
    trigger() {
      if (running) queued = true;
      else void run();
    },
    reset() {
      queued = false;
    },
  };
}

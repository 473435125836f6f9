/** How many lines of a run's output the window keeps; older ones are dropped first. */
export const MAX_PROGRESS_LINES = 100;

/** The kept lines after `added` arrived, as a new array. */
export function appendProgressLines(lines: readonly string[], added: readonly string[]): string[] {
  const all = [...lines, ...added];
  return all.length > MAX_PROGRESS_LINES ? all.slice(all.length - MAX_PROGRESS_LINES) : all;
}

const nextFrame = (run: () => void): (() => void) => {
  if (typeof requestAnimationFrame === "function") {
    const frame = requestAnimationFrame(run);
    return () => cancelAnimationFrame(frame);
  }
  const timer = setTimeout(run, 16);
  return () => clearTimeout(timer);
};

/**
 * Collects progress lines as they arrive and hands the kept ones on at most once a frame: git can
 * write thousands of lines a second, and a render for each would stall the window.
 */
export function createLineBuffer(show: (lines: string[]) => void) {
  let kept: string[] = [];
  let arrived: string[] = [];
  let cancelFrame: (() => void) | null = null;

  const flush = () => {
    cancelFrame?.();
    cancelFrame = null;
    if (arrived.length === 0) return;
    kept = appendProgressLines(kept, arrived);
    arrived = [];
    show(kept);
  };

  return {
    add(line: string) {
      arrived.push(line);
      // Only the newest lines can ever be shown.
      if (arrived.length > MAX_PROGRESS_LINES * 2) arrived = arrived.slice(-MAX_PROGRESS_LINES);
      cancelFrame ??= nextFrame(flush);
    },
    flush,
    /** Empties the lines, on screen too, for a new run. */
    clear() {
      cancelFrame?.();
      cancelFrame = null;
      kept = [];
      arrived = [];
      show(kept);
    },
    dispose() {
      cancelFrame?.();
      cancelFrame = null;
    },
  };
}

/**
 * Line counts the status reply left out, fetched a few at a time. A count is asked at most once per
 * status reply: staleness is judged against the moment the reply arrived, so neither arriving
 * counts nor scrolling can start another round, however many files there are.
 */

export interface LineCount {
  additions: number;
  deletions: number;
  updatedAt: number;
  failed?: boolean;
}

/** "s:" or "u:" and the path: the staged and the unstaged count of a path are separate. */
export type CountKey = string;

export const countKey = (path: string, staged: boolean): CountKey => `${staged ? "s" : "u"}:${path}`;

export const FRESH_MS = 7_000;
export const FAILED_FRESH_MS = 3_000;
export const WAVE_SIZE = 6;

export interface LineCounterDeps {
  fetch(path: string, staged: boolean): Promise<{ additions: number; deletions: number }>;
  now(): number;
  /** Called after each wave has been stored. */
  changed(): void;
}

export class LineCounter {
  private cache = new Map<CountKey, LineCount>();
  private inFlight = new Set<CountKey>();
  private askedThisReply = new Set<CountKey>();
  private replyAt = 0;
  private wanted: CountKey[] = [];
  private generation = 0;

  constructor(private readonly deps: LineCounterDeps) {}

  get(key: CountKey): LineCount | undefined {
    return this.cache.get(key);
  }

  /** The counts so far: a new map after every change, so a view can tell that they changed. */
  counts(): ReadonlyMap<CountKey, LineCount> {
    return this.cache;
  }

  /** A new status reply: every wanted count may be asked once more if it is stale by now. */
  statusReplied(wanted: readonly CountKey[]): void {
    this.askedThisReply = new Set();
    this.replyAt = this.deps.now();
    this.want(wanted);
  }

  /** The rows on screen changed: only counts never fetched or stale at the last reply are asked. */
  want(wanted: readonly CountKey[]): void {
    this.wanted = [...wanted];
    this.pump();
  }

  /** Another repository: forget everything and drop the answers still on their way. */
  reset(): void {
    this.generation += 1;
    this.cache = new Map();
    this.inFlight = new Set();
    this.askedThisReply = new Set();
    this.wanted = [];
  }

  private eligible(key: CountKey): boolean {
    if (this.inFlight.has(key) || this.askedThisReply.has(key)) return false;
    const entry = this.cache.get(key);
    if (!entry) return true;
    const window = entry.failed ? FAILED_FRESH_MS : FRESH_MS;
    return this.replyAt - entry.updatedAt >= window;
  }

  private pump(): void {
    if (this.inFlight.size > 0) return;
    const wave = this.wanted.filter((key) => this.eligible(key)).slice(0, WAVE_SIZE);
    if (wave.length === 0) return;
    const generation = this.generation;
    for (const key of wave) {
      this.inFlight.add(key);
      this.askedThisReply.add(key);
    }
    void Promise.all(
      wave.map((key) =>
        this.deps.fetch(key.slice(2), key.startsWith("s:")).then(
          (count) => ({ key, additions: count.additions, deletions: count.deletions, failed: false }),
          () => ({ key, additions: 0, deletions: 0, failed: true }),
        ),
      ),
    ).then((answers) => {
      if (generation !== this.generation) return;
      const updatedAt = this.deps.now();
      this.cache = new Map(this.cache);
      for (const answer of answers) {
        this.cache.set(answer.key, {
          additions: answer.additions,
          deletions: answer.deletions,
          updatedAt,
          ...(answer.failed ? { failed: true } : {}),
        });
        this.inFlight.delete(answer.key);
      }
      this.deps.changed();
      this.pump();
    });
  }
}

/**
 * When the automatic fetch runs: while the schedule is active, first after the interval has passed
 * since this repository's last fetch attempt (at once when this window has none), then every interval.
 */

export interface AutoFetchInputs {
  active: boolean;
  intervalMinutes: number;
  /** End of the last fetch attempt on this repository in this window, in ms; undefined when none. */
  lastAttempt: number | undefined;
}

export function firstAutoFetchDelay(intervalMinutes: number, lastAttempt: number | undefined, now: number): number {
  if (lastAttempt === undefined) return 0;
  return Math.max(0, lastAttempt + intervalMinutes * 60_000 - now);
}

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  now(): number;
}

const realTimers: Timers = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  now: () => Date.now(),
};

export class AutoFetchSchedule {
  private timer: unknown = null;
  private inputs: AutoFetchInputs = { active: false, intervalMinutes: 0, lastAttempt: undefined };

  constructor(
    private readonly fetch: () => Promise<unknown>,
    private readonly timers: Timers = realTimers,
  ) {}

  /** Starts, restarts or stops the schedule for new inputs. */
  update(inputs: AutoFetchInputs): void {
    const previous = this.inputs;
    this.inputs = inputs;
    const running = previous.active && previous.intervalMinutes > 0 && this.timer !== null;
    const unchanged =
      running &&
      inputs.active &&
      inputs.intervalMinutes === previous.intervalMinutes &&
      inputs.lastAttempt === previous.lastAttempt;
    if (unchanged) return;
    this.stop();
    if (!inputs.active || inputs.intervalMinutes <= 0) return;
    this.wait(firstAutoFetchDelay(inputs.intervalMinutes, inputs.lastAttempt, this.timers.now()));
  }

  stop(): void {
    if (this.timer !== null) this.timers.clearTimeout(this.timer);
    this.timer = null;
  }

  private wait(ms: number): void {
    this.timer = this.timers.setTimeout(() => {
      this.timer = null;
      void this.fetch()
        .catch(() => undefined)
        .then(() => {
          if (this.timer === null && this.inputs.active && this.inputs.intervalMinutes > 0) {
            this.wait(this.inputs.intervalMinutes * 60_000);
          }
        });
    }, ms);
  }
}

/**
 * Only one mutating operation of a workspace runs at a time. The lock is taken and released
 * synchronously around the awaited command, so two clicks in the same frame cannot both pass.
 */

export type OperationKind = "stage" | "stageAll" | "unstage" | "unstageAll" | "commit" | "commitAndPush" | "submodule";

export interface OperationRecord {
  id: number;
  kind: OperationKind;
  count: number;
  startedAt: number;
}

/** What else keeps a new operation from starting. */
export interface BusyState {
  remoteOperation: "fetch" | "pull" | "push" | null;
  branchRemoteOperation: string | null;
  hookProgress: boolean;
  rebaseAction: boolean;
  cherryPickAction: boolean;
  revertAction: boolean;
}

/** Nothing running: the state an operation may start from. */
export const IDLE_BUSY_STATE: Readonly<BusyState> = {
  remoteOperation: null,
  branchRemoteOperation: null,
  hookProgress: false,
  rebaseAction: false,
  cherryPickAction: false,
  revertAction: false,
};

export class OperationLock {
  private held: OperationRecord | null = null;
  private lastId = 0;

  constructor(private readonly onChange: (held: OperationRecord | null) => void = () => {}) {}

  current(): OperationRecord | null {
    return this.held;
  }

  /** The new lock record, or null when the lock or a busy flag refuses it. */
  start(kind: OperationKind, count: number, busy: BusyState, now = Date.now()): OperationRecord | null {
    if (this.held || isBusy(busy)) return null;
    this.lastId += 1;
    this.held = { id: this.lastId, kind, count, startedAt: now };
    this.onChange(this.held);
    return this.held;
  }

  /** Releases the lock only when `record` is the one held: a late finish never frees a newer lock. */
  finish(record: OperationRecord): void {
    if (this.held?.id !== record.id) return;
    this.held = null;
    this.onChange(null);
  }
}

export function isBusy(busy: BusyState): boolean {
  return (
    busy.remoteOperation !== null ||
    busy.branchRemoteOperation !== null ||
    busy.hookProgress ||
    busy.rebaseAction ||
    busy.cherryPickAction ||
    busy.revertAction
  );
}

/**
 * Runs `body` under the lock. Whatever way the body leaves (a value, no result, a throw), the lock
 * is released. Resolves to undefined when the lock refused to start.
 */
export async function runLocked<T>(
  lock: OperationLock,
  kind: OperationKind,
  count: number,
  busy: BusyState,
  body: (record: OperationRecord) => Promise<T>,
): Promise<T | undefined> {
  const record = lock.start(kind, count, busy);
  if (!record) return undefined;
  try {
    return await body(record);
  } finally {
    lock.finish(record);
  }
}

/** Runs `body` with a busy flag raised, lowering it on every way out. */
export async function withBusyFlag<T>(setFlag: (on: boolean) => void, body: () => Promise<T>): Promise<T> {
  setFlag(true);
  try {
    return await body();
  } finally {
    setFlag(false);
  }
}

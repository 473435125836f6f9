import type { CommitHistoryItem, CommitVerification, SignatureStatus } from "../../../shared/backend/types";

export const VERIFY_BATCH_SIZE = 20;
const DELAYED_PUMP_MS = 25;

type Concrete = Exclude<SignatureStatus, "none" | "signed">;
const concrete = new Set<SignatureStatus>([
  "verified",
  "unknownTrust",
  "expiredSignature",
  "expiredKey",
  "revokedKey",
  "bad",
  "unknownKey",
]);
const isConcrete = (status: SignatureStatus): status is Concrete => concrete.has(status);

export interface VerificationState {
  stage: "queued" | "verifying" | "idle" | "failed" | Concrete;
  visible: Concrete | null;
  signer: string | null;
  fingerprint: string | null;
  requestId: number;
  concreteRequestId: number;
  attempted: boolean;
  retries: number;
}

export interface SignatureVerifier {
  /** Forgets everything; answers of batches asked before are ignored. */
  reset(repoPath: string | null): void;
  enqueue(hash: string, options?: { forced?: boolean; pumpNow?: boolean }): boolean;
  schedule(when: "early" | "delayed"): void;
  pump(): void;
  /** Drops the states of commits no longer loaded. */
  prune(loaded: ReadonlySet<string>): void;
  state(hash: string): VerificationState | undefined;
  dispose(): void;
}

/** SSH signatures are cheap to check and go first, GPG ones (which may ask a key server) last. */
export const keyTypeClass = (keyType: CommitHistoryItem["keyType"]) =>
  keyType === "ssh" ? 0 : keyType === "gpg" ? 2 : 1;

/** The status a row shows: the last concrete result, else its own from the history. */
export function shownStatus(commit: CommitHistoryItem, state: VerificationState | undefined): SignatureStatus {
  if (state?.visible) return state.visible;
  if (state && isConcrete(state.stage as SignatureStatus)) return state.stage as Concrete;
  return commit.signatureStatus;
}

/**
 * Checks the signatures of loaded commits in the background: one batch of at most 20 in flight,
 * of one key type each, re-sorted at every pump so that SSH ones go before GPG ones.
 */
export function createSignatureVerifier(options: {
  verify(repoPath: string, hashes: string[]): Promise<CommitVerification[]>;
  commit(hash: string): CommitHistoryItem | undefined;
  onChange(): void;
}): SignatureVerifier {
  let repoPath: string | null = null;
  let states = new Map<string, VerificationState>();
  let queue: string[] = [];
  const queued = new Set<string>();
  const inFlight = new Set<string>();
  let busy = false;
  let batches = 0;
  let generation = 0;
  let early: ReturnType<typeof setTimeout> | null = null;
  let delayed: ReturnType<typeof setTimeout> | null = null;

  const update = (hash: string, change: Partial<VerificationState>) => {
    const current = states.get(hash) ?? {
      stage: "idle",
      visible: null,
      signer: null,
      fingerprint: null,
      requestId: 0,
      concreteRequestId: 0,
      attempted: false,
      retries: 0,
    };
    states.set(hash, { ...current, ...change });
  };
  const cancelTimers = () => {
    if (early !== null) clearTimeout(early);
    if (delayed !== null) clearTimeout(delayed);
    early = delayed = null;
  };

  const verifier: SignatureVerifier = {
    reset(next) {
      repoPath = next;
      states = new Map();
      queue = [];
      queued.clear();
      inFlight.clear();
      busy = false;
      generation += 1;
      cancelTimers();
    },
    enqueue(hash, { forced = false, pumpNow = false } = {}) {
      const state = states.get(hash);
      const retry = state?.stage === "failed" && state.retries < 1;
      const qualifies = forced || !state || (state.stage === "idle" && !state.attempted) || retry;
      if (!qualifies || queued.has(hash) || (!forced && inFlight.has(hash))) return false;
      queue.push(hash);
      queued.add(hash);
      update(hash, { stage: "queued", retries: (state?.retries ?? 0) + (retry && !forced ? 1 : 0) });
      if (pumpNow) verifier.pump();
      return true;
    },
    schedule(when) {
      if (when === "early" && early === null) {
        early = setTimeout(() => {
          early = null;
          verifier.pump();
        }, 0);
      } else if (when === "delayed" && delayed === null) {
        delayed = setTimeout(() => {
          delayed = null;
          verifier.pump();
        }, DELAYED_PUMP_MS);
      }
    },
    pump() {
      if (busy || repoPath === null) return;
      const classOf = (hash: string) => keyTypeClass(options.commit(hash)?.keyType ?? null);
      queue = queue
        .map((hash, index) => ({ hash, index }))
        .sort((a, b) => classOf(a.hash) - classOf(b.hash) || a.index - b.index)
        .map(({ hash }) => hash);
      const batch: string[] = [];
      const kept: string[] = [];
      let batchClass: number | null = null;
      for (const hash of queue) {
        if (!options.commit(hash)) {
          queued.delete(hash);
          continue;
        }
        const kind = classOf(hash);
        batchClass ??= kind;
        if (kind === batchClass && batch.length < VERIFY_BATCH_SIZE) {
          batch.push(hash);
          queued.delete(hash);
        } else kept.push(hash);
      }
      queue = kept;
      if (batch.length === 0) return;
      const id = ++batches;
      const askedGeneration = generation;
      const askedRepo = repoPath;
      busy = true;
      for (const hash of batch) {
        inFlight.add(hash);
        update(hash, { stage: "verifying", requestId: id, attempted: true });
      }
      options.onChange();
      const current = () => askedGeneration === generation && askedRepo === repoPath;
      const settle = () => {
        for (const hash of batch) inFlight.delete(hash);
        busy = false;
        options.onChange();
        verifier.pump();
      };
      options.verify(askedRepo, batch).then(
        (results) => {
          if (!current()) return;
          const byHash = new Map(results.map((result) => [result.hash, result]));
          for (const hash of batch) {
            const state = states.get(hash);
            if (!state) continue;
            const result = byHash.get(hash);
            const requestId = Math.max(state.requestId, id);
            if (result && isConcrete(result.status)) {
              if (state.concreteRequestId > id) update(hash, { stage: state.visible ?? "idle", requestId });
              else
                update(hash, {
                  stage: result.status,
                  visible: result.status,
                  signer: result.signer,
                  fingerprint: result.fingerprint,
                  concreteRequestId: id,
                  requestId,
                });
            } else update(hash, { stage: state.visible ?? "idle", requestId });
          }
          settle();
        },
        () => {
          if (!current()) return;
          for (const hash of batch) if (states.has(hash)) update(hash, { stage: "failed" });
          settle();
        },
      );
    },
    prune(loaded) {
      for (const hash of [...states.keys()]) if (!loaded.has(hash)) states.delete(hash);
    },
    state: (hash) => states.get(hash),
    dispose() {
      generation += 1;
      cancelTimers();
    },
  };
  return verifier;
}

import { useEffect, useRef, useState } from "react";
import { getSettings, verifyCommits } from "../../../shared/backend";
import type { Settings } from "../../../shared/backend/app-types";
import type { CommitHistoryItem, CommitLogScope } from "../../../shared/backend/types";
import { listen } from "../../../shell";
import type { VisibleRange } from "../../../shared/VirtualList";
import { grownFrom } from "./grown-rows";
import { createSignatureVerifier, keyTypeClass, type SignatureVerifier } from "./signature-verifier";

/** The two settings that change what a signature check answers. */
type TrustSettings = Pick<Settings, "gpgKeyserverVerificationEnabled" | "gitExecutablePath">;
const trustSettings = (settings: Settings): TrustSettings => ({
  gpgKeyserverVerificationEnabled: settings.gpgKeyserverVerificationEnabled,
  gitExecutablePath: settings.gitExecutablePath,
});
const sameTrust = (a: TrustSettings, b: TrustSettings) =>
  a.gpgKeyserverVerificationEnabled === b.gpgKeyserverVerificationEnabled &&
  a.gitExecutablePath === b.gitExecutablePath;

/**
 * Verifies the signed rows while the Log tab is shown: every loaded one in the background, the
 * visible ones first, and the visible ones again (forced) when trust may have changed.
 */
export function useSignatureVerification(
  repoPath: string | null,
  scope: CommitLogScope,
  commits: readonly CommitHistoryItem[],
  active: boolean,
  range: VisibleRange,
): SignatureVerifier {
  // Each outcome re-renders the rows; the verifier itself holds the states.
  const [, setRevision] = useState(0);
  const byHash = useRef(new Map<string, CommitHistoryItem>());
  const [verifier] = useState(() =>
    createSignatureVerifier({
      verify: verifyCommits,
      commit: (hash) => byHash.current.get(hash),
      onChange: () => setRevision((value) => value + 1),
    }),
  );
  useEffect(() => () => verifier.dispose(), [verifier]);
  useEffect(() => verifier.reset(repoPath), [verifier, repoPath, scope]);

  const visibleSigned = (from: number, to: number) =>
    commits
      .slice(Math.max(0, from), Math.min(commits.length, to))
      .filter((commit) => commit.signatureStatus === "signed")
      .sort((a, b) => keyTypeClass(a.keyType) - keyTypeClass(b.keyType));

  const enqueueVisible = (forced: boolean) => {
    let lastClass: number | null = null;
    for (const commit of visibleSigned(range.start, range.end)) {
      const kind = keyTypeClass(commit.keyType);
      if (lastClass !== null && kind !== lastClass) verifier.pump();
      lastClass = kind;
      verifier.enqueue(commit.hash, { forced });
    }
    verifier.pump();
  };
  const enqueueVisibleRef = useRef(enqueueVisible);
  enqueueVisibleRef.current = enqueueVisible;

  // The settings last seen: read again at every rebuild, replaced by every "settings-updated".
  const lastSettings = useRef<TrustSettings | null>(null);
  useEffect(
    () =>
      listen<Settings>("settings-updated", ({ payload }) => {
        if (payload && typeof payload === "object") lastSettings.current = trustSettings(payload);
      }),
    [],
  );

  // A new list: forget what left it, queue every signed row, check the visible ones first. A page
  // added to the list leaves nothing and brings only its own rows.
  const rebuilds = useRef(0);
  const listed = useRef<{ rows: readonly CommitHistoryItem[] | null; queuedFor: string | null }>({
    rows: null,
    queuedFor: null,
  });
  useEffect(() => {
    const before = listed.current;
    // Only a list whose every row was queued for this repository goes on from its end.
    const grown =
      before.rows !== commits && before.queuedFor === repoPath && repoPath !== null && grownFrom(before.rows, commits);
    const from = grown ? (before.rows?.length ?? 0) : 0;
    listed.current = { rows: commits, queuedFor: active ? repoPath : null };
    if (from === 0) {
      byHash.current = new Map(commits.map((commit) => [commit.hash, commit]));
      verifier.prune(new Set(byHash.current.keys()));
    } else {
      for (let index = from; index < commits.length; index += 1)
        byHash.current.set(commits[index].hash, commits[index]);
    }
    if (!active || repoPath === null) return;
    // Trust can change between two reads of the list (a key added elsewhere): check again.
    enqueueVisibleRef.current(rebuilds.current > 0);
    rebuilds.current += 1;
    let added = false;
    for (let index = from; index < commits.length; index += 1) {
      const commit = commits[index];
      if (commit.signatureStatus === "signed") added = verifier.enqueue(commit.hash) || added;
    }
    if (added) verifier.schedule("delayed");
    // A key server or another Git answers differently: check what is shown again.
    let current = true;
    getSettings()
      .then((settings) => {
        const fresh = trustSettings(settings);
        const seen = lastSettings.current;
        lastSettings.current = fresh;
        if (current && seen !== null && !sameTrust(seen, fresh)) enqueueVisibleRef.current(true);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [verifier, commits, active, repoPath]);

  useEffect(() => {
    if (active && repoPath !== null) enqueueVisibleRef.current(false);
  }, [active, repoPath, range.start, range.end]);

  useEffect(() => listen("signature-settings-updated", () => enqueueVisibleRef.current(true)), []);

  return verifier;
}

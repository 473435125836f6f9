// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitHistoryItem, CommitVerification } from "../../../shared/backend/types";
import { createSignatureVerifier, shownStatus } from "./signature-verifier";

const signed = (hash: string, keyType: "ssh" | "gpg"): CommitHistoryItem => ({
  hash,
  shortHash: hash.slice(0, 7),
  author: "Ada",
  authorEmail: "ada@example.com",
  date: "2026-01-01T00:00:00Z",
  message: hash,
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "signed",
  keyType,
});

interface Call {
  hashes: string[];
  resolve(results: CommitVerification[]): void;
  reject(reason: unknown): void;
}

function harness(commits: CommitHistoryItem[]) {
  const loaded = new Map(commits.map((commit) => [commit.hash, commit]));
  const calls: Call[] = [];
  const verifier = createSignatureVerifier({
    verify: (_repo, hashes) => new Promise((resolve, reject) => calls.push({ hashes, resolve, reject })),
    commit: (hash) => loaded.get(hash),
    onChange: () => {},
  });
  verifier.reset("/repo");
  const shown = (hash: string) => shownStatus(loaded.get(hash) as CommitHistoryItem, verifier.state(hash));
  return { verifier, calls, loaded, shown };
}
const verified = (hashes: string[]): CommitVerification[] =>
  hashes.map((hash) => ({ hash, status: "verified", signer: "Ada", fingerprint: "SHA256:abc" }));
const settle = () => vi.advanceTimersByTimeAsync(30);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("signature verifier", () => {
  it("checks 45 commits in batches of 20, 20 and 5, one at a time", async () => {
    const commits = Array.from({ length: 45 }, (_, index) => signed(`s${index}`, "ssh"));
    const { verifier, calls } = harness(commits);
    commits.forEach((commit) => verifier.enqueue(commit.hash));
    verifier.schedule("delayed");
    await settle();
    expect(calls.map((call) => call.hashes.length)).toEqual([20]);
    calls[0].resolve(verified(calls[0].hashes));
    await settle();
    expect(calls.map((call) => call.hashes.length)).toEqual([20, 20]);
    calls[1].resolve(verified(calls[1].hashes));
    await settle();
    calls[2].resolve(verified(calls[2].hashes));
    await settle();
    expect(calls.map((call) => call.hashes.length)).toEqual([20, 20, 5]);
    expect(calls[2].hashes[0]).toBe("s40");
  });

  it("checks SSH signatures before GPG ones whatever their order", async () => {
    const { verifier, calls } = harness([
      signed("g1", "gpg"),
      signed("s1", "ssh"),
      signed("g2", "gpg"),
      signed("s2", "ssh"),
    ]);
    for (const hash of ["g1", "s1", "g2", "s2"]) verifier.enqueue(hash);
    verifier.pump();
    expect(calls[0].hashes).toEqual(["s1", "s2"]);
    calls[0].resolve([]);
    await settle();
    expect(calls[1].hashes).toEqual(["g1", "g2"]);
  });

  it("keeps the badge when a result is missing and retries a failed batch once", async () => {
    const { verifier, calls, shown } = harness([signed("a", "ssh"), signed("b", "ssh")]);
    verifier.enqueue("a");
    verifier.enqueue("b", { pumpNow: true });
    calls[0].resolve([{ hash: "a", status: "unknownKey", signer: null, fingerprint: null }]);
    await settle();
    expect(shown("a")).toBe("unknownKey");
    expect(shown("b")).toBe("signed");
    // Answered without a result: never asked again unless forced.
    expect(verifier.enqueue("b")).toBe(false);

    expect(verifier.enqueue("a", { forced: true, pumpNow: true })).toBe(true);
    calls[1].reject(new Error("gpg failed"));
    await settle();
    expect(shown("a")).toBe("unknownKey");
    expect(verifier.enqueue("a", { pumpNow: true })).toBe(true);
    calls[2].reject(new Error("gpg failed"));
    await settle();
    expect(verifier.enqueue("a")).toBe(false);
    expect(calls).toHaveLength(3);
  });

  it("ignores answers asked for before a reset", async () => {
    const { verifier, calls, shown } = harness([signed("a", "ssh")]);
    verifier.enqueue("a", { pumpNow: true });
    verifier.reset("/repo");
    calls[0].resolve(verified(["a"]));
    await settle();
    expect(shown("a")).toBe("signed");
    // The reset freed the pump for the new generation.
    verifier.enqueue("a", { pumpNow: true });
    expect(calls).toHaveLength(2);
  });

  it("drops queued commits that are no longer loaded", async () => {
    const { verifier, calls, loaded } = harness([signed("a", "ssh"), signed("b", "ssh")]);
    verifier.enqueue("a");
    verifier.enqueue("b");
    loaded.delete("a");
    verifier.pump();
    expect(calls[0].hashes).toEqual(["b"]);
  });
});

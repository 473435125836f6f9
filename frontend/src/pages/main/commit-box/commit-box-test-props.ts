import { vi } from "vitest";
import type { CommitBoxProps } from "./CommitBox";

/** The props of a commit box with one staged file in "/repo/one", for the tests. */
export function commitBoxProps(overrides: Partial<CommitBoxProps> = {}): CommitBoxProps {
  return {
    repoPath: "/repo/one",
    stagedCount: 1,
    selectedAction: "commit",
    recommendedLength: 72,
    commitAndPushOffered: false,
    onCommit: vi.fn(() => Promise.resolve(true)),
    onSelectAction: vi.fn(),
    committing: false,
    busy: false,
    headMessage: "Previous commit\n\nIts body",
    mergeMessage: null,
    mergeInProgress: false,
    rebaseInProgress: false,
    cherryPickInProgress: false,
    revertInProgress: false,
    fetchRecovery: vi.fn(() => Promise.resolve(null)),
    fetchHeadMessage: vi.fn(() => Promise.resolve("Previous commit\n\nIts body")),
    ...overrides,
  };
}

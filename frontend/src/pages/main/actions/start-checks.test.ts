// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { SubmoduleStatus } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { modifiedFile, repoStatus } from "../test-status";
import { hasCode, startRefusal, type SequencerStart } from "./start-checks";

const text = i18n.getFixedT("en", "projectView");

const dirtySubmodule = { path: "lib", state: "dirty" } as SubmoduleStatus;

const states = {
  cherryPicking: repoStatus({ cherryPickInProgress: true }),
  rebasing: repoStatus({ rebaseInProgress: true }),
  merging: repoStatus({ mergeInProgress: true }),
  reverting: repoStatus({ revertInProgress: true }),
  dirty: repoStatus({ changedFiles: [modifiedFile("a.txt")] }),
  untracked: repoStatus({ unversionedFiles: ["new.txt"] }),
  dirtySubmoduleOnly: repoStatus({ submodules: [dirtySubmodule] }),
  detached: repoStatus({ currentBranch: null }),
  clean: repoStatus(),
};

describe("the start checks", () => {
  it.each<[SequencerStart, keyof typeof states, string | null, string | null]>([
    ["merge", "cherryPicking", null, "Cannot merge while a cherry-pick is in progress"],
    ["merge", "rebasing", null, "Cannot merge while a rebase is in progress"],
    // A merge has no check of its own kind: as written.
    ["merge", "merging", null, null],
    ["merge", "dirty", null, "Commit or stash changes before merging"],
    ["merge", "untracked", null, "Commit or stash changes before merging"],
    ["merge", "dirtySubmoduleOnly", null, null],
    ["merge", "clean", null, null],
    ["rebase", "cherryPicking", "topic", "Cannot start rebase while a cherry-pick is in progress"],
    ["rebase", "merging", "topic", "Cannot start rebase while a merge is in progress"],
    ["rebase", "rebasing", "topic", "A rebase is already in progress"],
    ["rebase", "clean", "main", "Choose a different branch to rebase onto"],
    ["rebase", "detached", "topic", "Choose a different branch to rebase onto"],
    ["rebase", "dirty", "topic", "Commit or stash changes before rebasing"],
    ["rebase", "dirtySubmoduleOnly", "topic", "Commit or stash changes before rebasing"],
    ["rebase", "clean", "topic", null],
    ["cherryPick", "merging", null, "Cannot start cherry-pick while a merge is in progress"],
    ["cherryPick", "rebasing", null, "Cannot start cherry-pick while a rebase is in progress"],
    ["cherryPick", "cherryPicking", null, "A cherry-pick is already in progress"],
    ["cherryPick", "dirtySubmoduleOnly", null, "Commit or stash changes before cherry-picking"],
    ["cherryPick", "reverting", null, null],
    ["revert", "merging", null, "Cannot start revert while a merge is in progress"],
    ["revert", "rebasing", null, "Cannot start revert while a rebase is in progress"],
    ["revert", "cherryPicking", null, "Cannot start revert while a cherry-pick is in progress"],
    ["revert", "reverting", null, "A revert is already in progress"],
    ["revert", "dirty", null, "Commit or stash changes before reverting"],
    ["revert", "clean", null, null],
  ])("%s in the %s state (target %s): %s", (operation, state, target, expected) => {
    const key = startRefusal(operation, states[state], target);
    expect(key === null ? null : text(`toast.${key}`)).toBe(expected);
  });

  it("tells the first refusal when several apply", () => {
    const both = repoStatus({ cherryPickInProgress: true, rebaseInProgress: true, changedFiles: [modifiedFile("a")] });
    expect(startRefusal("merge", both)).toBe("cannotMergeDuringCherryPick");
    expect(startRefusal("revert", both)).toBe("cannotRevertDuringRebase");
  });
});

describe("codes in a text", () => {
  it.each([
    ["failed: PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID", "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID", true],
    ["PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID_CHARACTER", "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID", false],
    ["PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALIDX", "PELMOR_ERROR_PATCH_EXPORT_COMMIT_HASH_INVALID", false],
    // A longer code first, then the code itself: the second occurrence counts.
    ["PELMOR_X_LONG and PELMOR_X", "PELMOR_X", true],
    ["PELMOR_X: details", "PELMOR_X", true],
    ["PELMOR_X1", "PELMOR_X", true],
    ["nothing here", "PELMOR_X", false],
  ])("%s has %s: %s", (message, code, expected) => {
    expect(hasCode(message, code)).toBe(expected);
  });
});

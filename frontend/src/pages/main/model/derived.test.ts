// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { RepoStatus, SubmoduleStatus } from "../../../shared/backend/types";
import { hasLocalChanges } from "./derived";

const status = (partial: Partial<RepoStatus>): RepoStatus =>
  ({
    stagedFiles: [],
    changedFiles: [],
    unversionedFiles: [],
    submodules: [],
    conflictedFiles: [],
    markedFiles: [],
    ...partial,
  }) as RepoStatus;
const submodule = (state: SubmoduleStatus["state"]) => ({ path: "lib", state }) as SubmoduleStatus;
const file = { path: "a.txt", status: " M", kind: "file" as const, additions: null, deletions: null };

describe("hasLocalChanges", () => {
  it.each<[string, Partial<RepoStatus>, boolean]>([
    ["a clean tree", {}, false],
    ["an uninitialised submodule alone", { submodules: [submodule("uninitialised")] }, false],
    ["a clean submodule", { submodules: [submodule("clean")] }, false],
    ["a dirty submodule", { submodules: [submodule("dirty")] }, true],
    ["a submodule out of sync", { submodules: [submodule("outOfSync")] }, true],
    [
      "an uninitialised submodule beside a changed file",
      { submodules: [submodule("uninitialised")], changedFiles: [file] },
      true,
    ],
    ["a staged file", { stagedFiles: [file] }, true],
    ["an untracked file", { unversionedFiles: ["new.txt"] }, true],
    ["a conflict alone", { conflictedFiles: [{ path: "a.txt", conflictType: "both_modified" }] }, true],
  ])("%s", (_name, partial, expected) => {
    expect(hasLocalChanges(status(partial))).toBe(expected);
  });
});

// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import type { BranchInfo } from "../../../shared/backend/types";
import { knownRemoteBranches, upstreamInitialValues } from "../sync/SyncDialogs";
import { changeRevisionType, revisionChoices, trackingBranchName } from "./create-branch-model";
import { branchNameMessage } from "./name-checks";

const t = i18n.getFixedT("en");
const local = (name: string, isCurrent = false): BranchInfo => ({
  name,
  isCurrent,
  isRemote: false,
  upstream: null,
  upstreamStatus: "none",
  ahead: 0,
  behind: 0,
});
const remote = (name: string): BranchInfo => ({ ...local(name), isRemote: true });
const branches = [
  local("zeta"),
  local("main", true),
  local("alpha"),
  remote("origin/main"),
  remote("origin/feature/x"),
];
const tags = [
  { name: "v2", hash: "b", message: null },
  { name: "v1", hash: "a", message: null },
];

describe("create branch", () => {
  it("refuses a name any branch, local or remote, already has, after the format checks", () => {
    const names = branches.map((branch) => branch.name);
    expect(branchNameMessage("origin/main", names, t)).toBe("A branch with this name already exists");
    expect(branchNameMessage("HEAD", names, t)).toBe("Branch name cannot be HEAD");
    expect(branchNameMessage("a..b", names, t)).toBe("Invalid branch name format");
    expect(branchNameMessage("", names, t)).toBeNull();
    expect(branchNameMessage("new", names, t)).toBeNull();
  });

  it("lists the current branch first, remote branches by name and tags as received, filtered", () => {
    const lists = { branches, tags };
    expect(revisionChoices("local", "", lists)).toEqual(["main", "alpha", "zeta"]);
    expect(revisionChoices("remote", "FEAT", lists)).toEqual(["origin/feature/x"]);
    expect(revisionChoices("tag", "", lists)).toEqual(["v2", "v1"]);
  });

  it("keeps, picks and turns off options on a change of type", () => {
    const lists = { branches, tags };
    const start = { type: "local" as const, revision: "alpha", trackRemote: false, matchTrackingBranch: false };
    const toRemote = changeRevisionType(start, "remote", lists, "main");
    expect(toRemote).toEqual({
      type: "remote",
      revision: "origin/feature/x",
      trackRemote: true,
      matchTrackingBranch: false,
    });
    expect(changeRevisionType({ ...toRemote, matchTrackingBranch: true }, "tag", lists, "main")).toEqual({
      type: "tag",
      revision: "v2",
      trackRemote: false,
      matchTrackingBranch: false,
    });
    expect(changeRevisionType(toRemote, "local", lists, "main").revision).toBe("main");
  });

  it("matches a tracking branch by everything after the first slash", () => {
    expect(trackingBranchName("origin/feature/x")).toBe("feature/x");
  });
});

describe("upstream dialog", () => {
  const origin = { name: "origin", url: "u" };
  it.each([
    [
      "an upstream set",
      { ...local("topic"), upstream: "origin/other" },
      [origin, { name: "up", url: "v" }],
      "origin",
      "other",
    ],
    ["one remote", local("topic"), [origin], "origin", "topic"],
    ["several remotes", local("topic"), [origin, { name: "up", url: "v" }], "", "topic"],
    ["no remote", local("topic"), [], "", "topic"],
  ])("starts from %s", (_, branch, remotes, remoteName, remoteBranch) => {
    expect(upstreamInitialValues(branch, remotes)).toEqual({ remote: remoteName, remoteBranch });
  });

  it("knows a remote's branches without HEAD and empty names, sorted", () => {
    const list = [
      remote("origin/zeta"),
      remote("origin/HEAD"),
      remote("origin/"),
      remote("origin/alpha"),
      remote("up/x"),
    ];
    expect(knownRemoteBranches(list, "origin")).toEqual(["alpha", "zeta"]);
  });
});

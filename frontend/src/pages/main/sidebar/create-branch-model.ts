import type { BranchInfo, TagInfo } from "../../../shared/backend/types";

export type RevisionType = "local" | "remote" | "tag";

export interface RevisionLists {
  branches: readonly BranchInfo[];
  tags: readonly TagInfo[];
}

const contains = (name: string, filter: string) => name.toLowerCase().includes(filter.toLowerCase());

/** The choices of one revision type under a filter, in the order the dialog lists them. */
export function revisionChoices(type: RevisionType, filter: string, lists: RevisionLists): string[] {
  if (type === "tag") return lists.tags.map((tag) => tag.name).filter((name) => contains(name, filter));
  const remote = type === "remote";
  const matching = lists.branches.filter((branch) => branch.isRemote === remote && contains(branch.name, filter));
  return matching
    .slice()
    .sort((a, b) => {
      if (!remote && a.isCurrent !== b.isCurrent) return a.isCurrent ? -1 : 1;
      return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    })
    .map((branch) => branch.name);
}

export interface RevisionState {
  type: RevisionType;
  revision: string;
  trackRemote: boolean;
  matchTrackingBranch: boolean;
}

/** What a change of the revision type keeps, picks and turns off. */
export function changeRevisionType(
  state: RevisionState,
  type: RevisionType,
  lists: RevisionLists,
  currentBranch: string | null,
): RevisionState {
  const local = lists.branches.filter((branch) => !branch.isRemote).map((branch) => branch.name);
  // The first of a list is the first the dialog shows.
  const remote = revisionChoices("remote", "", lists);
  const tags = lists.tags.map((tag) => tag.name);
  switch (type) {
    case "local":
      return {
        type,
        revision: state.revision !== "" && local.includes(state.revision) ? state.revision : (currentBranch ?? ""),
        trackRemote: false,
        matchTrackingBranch: false,
      };
    case "remote":
      return {
        type,
        revision: remote.includes(state.revision) ? state.revision : (remote[0] ?? ""),
        trackRemote: true,
        matchTrackingBranch: state.matchTrackingBranch,
      };
    case "tag":
      return {
        type,
        revision: tags.includes(state.revision) ? state.revision : (tags[0] ?? ""),
        trackRemote: false,
        matchTrackingBranch: false,
      };
  }
}

/** The name a matched tracking branch takes: everything after the remote branch's first "/". */
export function trackingBranchName(remoteBranch: string): string {
  const slash = remoteBranch.indexOf("/");
  return slash === -1 ? remoteBranch : remoteBranch.slice(slash + 1);
}

// The stash: saving changes away and bringing them back.
import { invoke } from "../../shell";
import type { MergeResult, OperationResult, StashEntry, StashPushRequest } from "./types";

export const stash = (request: StashPushRequest) => invoke<OperationResult>("stash", { request });

/** The untracked paths a stash with untracked files would take. */
export const listStashUntrackedPaths = (repoPath: string) =>
  invoke<string[]>("list_stash_untracked_paths", { request: { repoPath } });

export const stashList = (repoPath: string) => invoke<StashEntry[]>("stash_list", { request: { repoPath } });

/** `stashIndex` 0 is the newest entry. */
export const stashApply = (repoPath: string, stashIndex: number) =>
  invoke<MergeResult>("stash_apply", { request: { repoPath, stashIndex } });

export const stashPop = (repoPath: string, stashIndex: number) =>
  invoke<MergeResult>("stash_pop", { request: { repoPath, stashIndex } });

export const stashDrop = (repoPath: string, stashIndex: number) =>
  invoke<OperationResult>("stash_drop", { request: { repoPath, stashIndex } });

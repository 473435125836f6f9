import { createStore } from "../../../shared/store";
import type { HookProgress, HookRejection } from "./hook-decision";
import type { BusyState, OperationRecord } from "./operation-lock";

export type BranchRemoteKind = "push" | "pull" | "upstream";

/** A push, pull or upstream change running for one branch of one repository. */
export interface BranchRemoteOperation {
  repoPath: string;
  branchName: string;
  kind: BranchRemoteKind;
  startedAt: number;
}

/** The actions that run beside the operation lock, each with its flag. */
export interface ActionFlags {
  hunkAction: boolean;
  stashAction: boolean;
  rebaseAction: boolean;
  cherryPickAction: boolean;
  revertAction: boolean;
}

export type ActionFlag = keyof ActionFlags;

/** Everything that runs in a workspace or waits for the user, in one record. */
export interface WorkspaceActivity {
  heldOperation: OperationRecord | null;
  remoteOperation: BusyState["remoteOperation"];
  branchRemoteOperation: BranchRemoteOperation | null;
  hookProgress: HookProgress | null;
  hookRejection: HookRejection | null;
  actionFlags: ActionFlags;
}

export type ActivityChange =
  | { kind: "held"; record: OperationRecord | null }
  | { kind: "remote"; operation: BusyState["remoteOperation"] }
  | { kind: "branchRemote"; operation: BranchRemoteOperation | null }
  | { kind: "hookProgress"; update: (current: HookProgress | null) => HookProgress | null }
  | { kind: "hookRejection"; rejection: HookRejection | null }
  | { kind: "flag"; flag: ActionFlag; on: boolean };

export const IDLE_ACTIVITY: Readonly<WorkspaceActivity> = {
  heldOperation: null,
  remoteOperation: null,
  branchRemoteOperation: null,
  hookProgress: null,
  hookRejection: null,
  actionFlags: {
    hunkAction: false,
    stashAction: false,
    rebaseAction: false,
    cherryPickAction: false,
    revertAction: false,
  },
};

export function nextActivity(activity: WorkspaceActivity, change: ActivityChange): WorkspaceActivity {
  switch (change.kind) {
    case "held":
      return { ...activity, heldOperation: change.record };
    case "remote":
      return { ...activity, remoteOperation: change.operation };
    case "branchRemote":
      return { ...activity, branchRemoteOperation: change.operation };
    case "hookProgress":
      return { ...activity, hookProgress: change.update(activity.hookProgress) };
    case "hookRejection":
      return { ...activity, hookRejection: change.rejection };
    case "flag":
      return { ...activity, actionFlags: { ...activity.actionFlags, [change.flag]: change.on } };
  }
}

/** What of the activity keeps the lock from starting another operation. */
export function busyState(activity: WorkspaceActivity): BusyState {
  return {
    remoteOperation: activity.remoteOperation,
    branchRemoteOperation: activity.branchRemoteOperation?.kind ?? null,
    hookProgress: activity.hookProgress !== null,
    rebaseAction: activity.actionFlags.rebaseAction,
    cherryPickAction: activity.actionFlags.cherryPickAction,
    revertAction: activity.actionFlags.revertAction,
  };
}

/**
 * The workspace's activity outside React's state: the lock decides synchronously, so a flag raised
 * in an event handler must refuse the next operation before the view has rendered again.
 */
export function createActivityStore() {
  const activity = createStore<WorkspaceActivity>(IDLE_ACTIVITY);
  return {
    get: activity.get,
    subscribe: activity.subscribe,
    change(change: ActivityChange): void {
      activity.set(nextActivity(activity.get(), change));
    },
  };
}

export type ActivityStore = ReturnType<typeof createActivityStore>;

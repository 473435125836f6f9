import type { SubmoduleStatus } from "../../../shared/backend/types";

export type SubmoduleButton = "initialise" | "checkout" | "prepareRemote" | "sync" | "fetch" | "pull" | "open";

export interface SubmoduleButtonState {
  button: SubmoduleButton;
  /** Catalogue key of the label, with its namespace. */
  labelKey: string;
  enabled: boolean;
  /** Catalogue key of the title, with its namespace, or null for none. */
  titleKey: string | null;
}

const UNAVAILABLE = "centre:staging.submoduleUnavailable.";
const ACTION = "projectView:submoduleFeedback.actions.";

/**
 * The seven buttons of a submodule row in their order, with whether each may run and why not.
 * `remoteOffered`: the controller can prepare a remote update.
 */
export function submoduleButtons(
  submodule: SubmoduleStatus,
  busy: boolean,
  remoteOffered: boolean,
): SubmoduleButtonState[] {
  const configured = submodule.configuredUrl !== null && submodule.configuredUrl !== "";
  const conflict = submodule.state === "conflict";
  const initialised = submodule.initialised;
  const unconfigured = `${UNAVAILABLE}unconfigured`;
  const dirty = `${UNAVAILABLE}dirty`;
  const checkoutReady = configured && initialised && submodule.state !== "missing" && !submodule.dirty && !conflict;

  const rows: [SubmoduleButton, string, boolean, string | null, string | null][] = [
    [
      "initialise",
      `${ACTION}initialise`,
      configured && (!initialised || submodule.state === "missing" || submodule.state === "uninitialised"),
      null,
      configured ? `${UNAVAILABLE}initialise` : unconfigured,
    ],
    [
      "checkout",
      "centre:staging.checkoutRecorded",
      checkoutReady,
      "centre:staging.checkoutRecordedHint",
      submodule.dirty ? dirty : conflict ? `${UNAVAILABLE}conflict` : `${UNAVAILABLE}checkout`,
    ],
    [
      "prepareRemote",
      "centre:staging.updateFromRemote",
      checkoutReady && remoteOffered,
      "centre:staging.updateFromRemoteHint",
      submodule.dirty ? dirty : `${UNAVAILABLE}remote`,
    ],
    [
      "sync",
      "centre:staging.syncUrl",
      configured && submodule.syncRequired,
      null,
      configured ? `${UNAVAILABLE}sync` : unconfigured,
    ],
    ["fetch", `${ACTION}fetch`, configured && initialised, null, configured ? `${UNAVAILABLE}fetch` : unconfigured],
    [
      "pull",
      `${ACTION}pull`,
      configured &&
        initialised &&
        !submodule.dirty &&
        !conflict &&
        submodule.currentBranch !== null &&
        submodule.upstreamBranch !== null,
      "centre:staging.pullHint",
      !configured
        ? unconfigured
        : submodule.dirty
          ? dirty
          : conflict
            ? `${UNAVAILABLE}conflict`
            : submodule.currentBranch === null
              ? `${UNAVAILABLE}detached`
              : submodule.upstreamBranch === null
                ? `${UNAVAILABLE}noUpstream`
                : `${UNAVAILABLE}pull`,
    ],
    ["open", `${ACTION}open`, initialised, null, `${UNAVAILABLE}open`],
  ];
  return rows.map(([button, labelKey, rule, enabledTitle, refusedTitle]) => ({
    button,
    labelKey,
    enabled: rule && !busy,
    titleKey: rule ? enabledTitle : refusedTitle,
  }));
}

/** Whole seconds since `startedAt`, never below zero (a clock set back, a start stamped ahead). */
export const elapsedSeconds = (now: number, startedAt: number) => Math.max(0, Math.floor((now - startedAt) / 1000));

/** The pure rules of the commit box: message shape, hints, button label and height. */

export type CommitAction = "commit" | "commitAndPush";

export interface MessageParts {
  subject: string;
  body: string;
}

/** Subject up to the first line feed; the body after it, without the customary blank line. */
export function splitMessage(message: string): MessageParts {
  const newline = message.indexOf("\n");
  if (newline < 0) return { subject: message, body: "" };
  const rest = message.slice(newline + 1);
  return { subject: message.slice(0, newline), body: rest.startsWith("\n") ? rest.slice(1) : rest };
}

/** The message a commit is made with: the trimmed subject, and the trimmed body after a blank line. */
export function buildMessage(subject: string, body: string): string {
  const trimmedBody = body.trim();
  return trimmedBody === "" ? subject.trim() : `${subject.trim()}\n\n${trimmedBody}`;
}

/** The merge message without Git's comment lines, as subject and body. */
export function mergeMessageParts(mergeMessage: string): MessageParts {
  const kept = mergeMessage.split("\n").filter((line) => !line.startsWith("#"));
  return splitMessage(kept.join("\n").trim());
}

/** What the merge banner commits: the first line that is not a comment, else the whole text. */
export function mergeCommitMessage(mergeMessage: string | null): string {
  if (!mergeMessage) return "";
  const first =
    mergeMessage
      .split("\n")
      .find((line) => !line.startsWith("#"))
      ?.trim() ?? "";
  return first !== "" ? first : mergeMessage.trim();
}

export type SubjectHint = { kind: "tooLong"; limit: number } | { kind: "required" } | null;

export function subjectHint(subject: string, limit: number, stagedCount: number): SubjectHint {
  if (limit > 0 && subject.length > limit) return { kind: "tooLong", limit };
  if (subject.trim() === "" && stagedCount > 0) return { kind: "required" };
  return null;
}

export interface SequencerFlags {
  mergeInProgress: boolean;
  rebaseInProgress: boolean;
  cherryPickInProgress: boolean;
  revertInProgress: boolean;
}

export type Workflow = "Amend" | "Merge" | "Rebase" | "CherryPick" | "Revert" | "Normal";

export function commitWorkflow(amend: boolean, flags: SequencerFlags): Workflow {
  if (amend) return "Amend";
  if (flags.mergeInProgress) return "Merge";
  if (flags.rebaseInProgress) return "Rebase";
  if (flags.cherryPickInProgress) return "CherryPick";
  if (flags.revertInProgress) return "Revert";
  return "Normal";
}

/** The catalogue key (in "centre") of the primary button, with its count. */
export function primaryLabelKey(state: {
  committing: boolean;
  action: CommitAction;
  amend: boolean;
  flags: SequencerFlags;
}): string {
  const push = state.action === "commitAndPush";
  if (state.committing) return push ? "commitBox.committingAndPushing" : "commitBox.committing";
  if (state.flags.rebaseInProgress) return "commitBox.rebaseInProgress";
  if (state.flags.cherryPickInProgress) return "commitBox.cherryPickInProgress";
  if (state.amend) return push ? "commitBox.amendAndPush" : "commitBox.amend";
  if (state.flags.mergeInProgress) return push ? "commitBox.commitMergeAndPush" : "commitBox.commitMerge";
  return push ? "commitBox.commitAndPushButton" : "commitBox.commitButton";
}

export const MIN_BOX_HEIGHT = 214;
export const BOX_HEIGHT_RESERVE = 120;

/** The box height for a wished height inside a parent of the given height. */
export function clampBoxHeight(wish: number, parentHeight: number): number {
  if (!(parentHeight > 0)) return MIN_BOX_HEIGHT;
  return Math.round(
    Math.min(Math.max(wish, MIN_BOX_HEIGHT), Math.max(MIN_BOX_HEIGHT, parentHeight - BOX_HEIGHT_RESERVE)),
  );
}

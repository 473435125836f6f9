import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { RepoStatus } from "../../../shared/backend/types";
import { mergeCommitMessage, type CommitAction } from "./commit-message";

export interface SequencerBannerProps {
  status: RepoStatus;
  stagedCount: number;
  committing: boolean;
  /** Set while an AI conflict resolution runs. */
  interactionLocked: boolean;
  running: { rebase: boolean; cherryPick: boolean; revert: boolean };
  selectedAction: CommitAction;
  onCommit(message: string, amend: boolean, action: CommitAction): Promise<boolean>;
  onMergeAbort?: () => void;
  onRebaseContinue?: () => void;
  onRebaseAbort?: () => void;
  onCherryPickContinue?: () => void;
  onCherryPickAbort?: () => void;
  onRevertContinue?: () => void;
  onRevertAbort?: () => void;
}

const quoted = (name: string) => `'${name}'`;

/** The one banner of a merge, rebase, am session, cherry-pick or revert in progress, in that precedence. */
export function SequencerBanner(props: SequencerBannerProps) {
  const { t } = useTranslation("centre");
  const { t: tCommon } = useTranslation("common");
  const { status } = props;
  // A file staged with its conflict markers still in it is not resolved, though git takes it as such.
  const unmerged = new Set(status.conflictedFiles.map((file) => file.path));
  // The count tells them; what git itself refuses (unmerged paths) is what holds the buttons back.
  const conflicts = unmerged.size + (status.markedFiles ?? []).filter((file) => !unmerged.has(file.path)).length;
  const unknownBranch = t("banners.unknownBranch");
  const selectedCommit = t("banners.selectedCommit");
  const branch = status.currentBranch ?? unknownBranch;
  const remaining = conflicts > 0 ? t("banners.conflictsRemaining", { count: conflicts }) : "";
  const locked = props.interactionLocked;

  const banner = (text: string, ready: string, buttons: ReactNode) => (
    <div className={`merge-banner${conflicts === 0 ? " merge-banner--resolved" : ""}`}>
      <span className="merge-banner__text">{conflicts > 0 ? `${text}${remaining}` : ready}</span>
      <span className="merge-banner__buttons">{buttons}</span>
    </div>
  );

  // The continue and abort actions come with the sequencer controller; until it is there they stay off.
  const continueButtons = (
    family: "rebase" | "cherryPick" | "revert",
    onAbort?: () => void,
    onContinue?: () => void,
  ) => {
    const running = props.running[family];
    return (
      <>
        <button type="button" disabled={!onAbort || running || locked} onClick={onAbort}>
          {t(`banners.${family}.abort`)}
        </button>
        <button type="button" disabled={!onContinue || unmerged.size > 0 || running || locked} onClick={onContinue}>
          {running ? tCommon("actions.working") : t(`banners.${family}.continue`)}
        </button>
      </>
    );
  };

  if (status.mergeInProgress) {
    // A merge whose conflicts were all settled on our side stages nothing, and git still records it.
    const canCommit = unmerged.size === 0 && !props.committing && !locked;
    return banner(
      t("banners.merge.status", { source: quoted(status.mergeHeadBranch ?? unknownBranch), target: branch }),
      t("banners.merge.ready"),
      <>
        <button type="button" disabled={!props.onMergeAbort || locked} onClick={props.onMergeAbort}>
          {t("banners.merge.abort")}
        </button>
        <button
          type="button"
          disabled={!canCommit}
          onClick={() => void props.onCommit(mergeCommitMessage(status.mergeMessage), false, props.selectedAction)}
        >
          {props.committing ? t("commitBox.committing") : t("banners.merge.commit")}
        </button>
      </>,
    );
  }
  if (status.rebaseInProgress) {
    // HEAD is detached while the commits are replayed: the branch is the one the rebase recorded.
    const rebased = status.rebaseBranch ?? branch;
    return banner(
      t("banners.rebase.status", { branch: quoted(rebased), onto: quoted(status.rebaseOnto ?? unknownBranch) }),
      t("banners.rebase.ready"),
      continueButtons("rebase", props.onRebaseAbort, props.onRebaseContinue),
    );
  }
  if (status.amInProgress) {
    // No action here continues or ends an am session: the banner says how git does.
    return banner(
      t("banners.am.status", { branch: quoted(branch) }),
      t("banners.am.ready", { branch: quoted(branch) }),
      <span className="merge-banner__hint">{t("banners.am.howToEnd")}</span>,
    );
  }
  if (status.cherryPickInProgress) {
    return banner(
      t("banners.cherryPick.status", {
        commit: quoted(status.cherryPickHead ?? selectedCommit),
        branch: quoted(branch),
      }),
      t("banners.cherryPick.ready"),
      continueButtons("cherryPick", props.onCherryPickAbort, props.onCherryPickContinue),
    );
  }
  if (status.revertInProgress) {
    return banner(
      t("banners.revert.status", { commit: quoted(status.revertHead ?? selectedCommit) }),
      t("banners.revert.ready"),
      continueButtons("revert", props.onRevertAbort, props.onRevertContinue),
    );
  }
  return null;
}

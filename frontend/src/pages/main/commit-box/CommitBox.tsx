import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { getCommitMarkers } from "../../../shared/backend";
import { useOutsidePress } from "../titlebar/use-outside-press";
import {
  buildMessage,
  primaryLabelKey,
  splitMessage,
  subjectHint,
  type CommitAction,
  type SequencerFlags,
} from "./commit-message";
import { useBoxHeight } from "./use-box-height";
import { useCommitDraft, type RecoveryFetch } from "./use-commit-draft";
import "./commit-box.css";

export interface CommitBoxProps extends SequencerFlags {
  repoPath: string | null;
  stagedCount: number;
  selectedAction: CommitAction;
  recommendedLength: number;
  commitAndPushOffered: boolean;
  /** Answers false when no commit was made. */
  onCommit(message: string, amend: boolean, action: CommitAction): Promise<boolean>;
  onSelectAction(action: CommitAction): void;
  committing: boolean;
  busy: boolean;
  /** The message of the commit HEAD points at, or empty. */
  headMessage: string;
  /** HEAD's whole message as it is now, read when amend is turned on; null before the first commit. */
  fetchHeadMessage?: (repoPath: string) => Promise<string | null>;
  mergeMessage: string | null;
  fetchRecovery?: RecoveryFetch;
}

const headMessageNow = (repoPath: string) => getCommitMarkers(repoPath).then((markers) => markers.localHeadMessage);

/** The message editor at the foot of the Changes tab, with amend and the primary commit action. */
export function CommitBox(props: CommitBoxProps) {
  const { t } = useTranslation("centre");
  const [amend, setAmend] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const actionArea = useRef<HTMLDivElement>(null);
  const { height, onPointerDown } = useBoxHeight(box);
  const draft = useCommitDraft({
    repoPath: props.repoPath,
    mergeInProgress: props.mergeInProgress,
    mergeMessage: props.mergeMessage,
    headMessage: props.headMessage,
    amend,
    fetchRecovery: props.fetchRecovery,
  });
  const { subject, body } = draft.fields;

  const action: CommitAction = props.commitAndPushOffered ? props.selectedAction : "commit";
  const disabled =
    props.stagedCount === 0 ||
    subject.trim() === "" ||
    props.committing ||
    props.busy ||
    props.rebaseInProgress ||
    props.cherryPickInProgress;

  useEffect(() => {
    if (!props.commitAndPushOffered) setMenuOpen(false);
  }, [props.commitAndPushOffered]);
  useOutsidePress(actionArea, menuOpen, () => setMenuOpen(false));

  const commit = async () => {
    if (disabled) return;
    const made = await props.onCommit(buildMessage(subject, body), amend, action);
    if (made === false) return;
    draft.setFields({ subject: "", body: "" });
    setAmend(false);
    setMenuOpen(false);
    draft.removeDraft();
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key !== "Enter" || !(event.ctrlKey || event.metaKey)) return;
    event.preventDefault();
    void commit();
  };

  // Read afresh, subject and body: a commit made a moment ago is the one amended.
  const amendOn = useRef(amend);
  amendOn.current = amend;
  const toggleAmend = () => {
    const next = !amend;
    setAmend(next);
    if (!next || !props.repoPath) return;
    (props.fetchHeadMessage ?? headMessageNow)(props.repoPath).then(
      (message) => {
        if (amendOn.current && message) draft.setFields(splitMessage(message));
      },
      () => undefined,
    );
  };

  const hint = subjectHint(subject, props.recommendedLength, props.stagedCount);
  const showRestore = draft.recovered !== null && subject === "" && body === "" && !props.mergeInProgress && !amend;
  const label = t(primaryLabelKey({ committing: props.committing, action, amend, flags: props }), {
    count: props.stagedCount,
  });

  return (
    <div ref={box} className="commit-box" style={height !== null ? { height } : undefined}>
      <div
        className="commit-box__resize"
        role="separator"
        aria-orientation="horizontal"
        aria-label={t("commitBox.resizeEditor")}
        onPointerDown={onPointerDown}
      />
      <div className="commit-box__toolbar">
        <label className="commit-box__amend">
          <input type="checkbox" checked={amend} onChange={toggleAmend} />
          {t("commitBox.amendCommit")}
        </label>
      </div>
      <input
        className={`commit-box__subject${subject.trim() === "" && props.stagedCount > 0 ? " commit-box__subject--warning" : ""}`}
        value={subject}
        placeholder={t(amend ? "commitBox.amendSubject" : "commitBox.commitSubject")}
        aria-label={t(amend ? "commitBox.amendMessage" : "commitBox.commitMessage")}
        onChange={(event) => draft.setFields({ subject: event.target.value, body })}
        onKeyDown={onKeyDown}
      />
      <textarea
        className="commit-box__body"
        value={body}
        placeholder={t(amend ? "commitBox.amendBody" : "commitBox.commitBody")}
        onChange={(event) => draft.setFields({ subject, body: event.target.value })}
        onKeyDown={onKeyDown}
      />
      <div className="commit-box__hints">
        {showRestore && (
          <button type="button" className="commit-box__restore" onClick={draft.restoreRecovered}>
            {t("commitBox.restorePreviousMessage")}
          </button>
        )}
        {hint?.kind === "tooLong" && (
          <span className="commit-box__hint commit-box__hint--error">
            {t("commitBox.subjectTooLong", { count: hint.limit })}
          </span>
        )}
        {hint?.kind === "required" && <span className="commit-box__hint">{t("commitBox.messageRequired")}</span>}
        {props.recommendedLength > 0 && (
          <span className="commit-box__counter">
            {subject.length}/{props.recommendedLength}
          </span>
        )}
      </div>
      <div ref={actionArea} className="commit-box__actions">
        <button
          type="button"
          className={`commit-box__primary${props.committing ? " commit-box__primary--pulse" : ""}`}
          disabled={disabled}
          onClick={() => void commit()}
        >
          {label}
        </button>
        {props.commitAndPushOffered && (
          <button
            type="button"
            className="commit-box__chevron"
            aria-label={t("commitBox.chooseAction")}
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            disabled={props.committing || props.busy}
            onClick={() => setMenuOpen((open) => !open)}
          >
            ▾
          </button>
        )}
        {menuOpen && (
          <div className="commit-box__menu" role="menu">
            {(["commit", "commitAndPush"] as const).map((choice) => (
              <button
                key={choice}
                type="button"
                role="menuitemradio"
                aria-checked={props.selectedAction === choice}
                onClick={() => {
                  props.onSelectAction(choice);
                  setMenuOpen(false);
                }}
              >
                {t(choice === "commit" ? "commitBox.commit" : "commitBox.commitAndPush")}
              </button>
            ))}
          </div>
        )}
      </div>
    </div>
  );
}

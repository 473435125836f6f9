import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { PlanStatusLine } from "../../../shared/ai";
import { getCommitMarkers } from "../../../shared/backend";
import { AiCommitAction } from "../ai/AiCommitAction";
import { useOutsidePress } from "../titlebar/use-outside-press";
import {
  buildMessage,
  commitWorkflow,
  primaryLabelKey,
  splitMessage,
  subjectHint,
  type CommitAction,
  type MessageParts,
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
  /** Unmerged paths: git makes no commit while one is left. */
  conflictCount?: number;
  fetchRecovery?: RecoveryFetch;
  aiEnabled?: boolean;
  aiConfigured?: boolean;
  /** Opens the settings window, where AI is configured. */
  onConfigureAi?: () => void;
}

const headMessageNow = (repoPath: string) => getCommitMarkers(repoPath).then((markers) => markers.localHeadMessage);

/** The message editor at the foot of the Changes tab, with amend and the primary commit action. */
export function CommitBox(props: CommitBoxProps) {
  const { t } = useTranslation("centre");
  const [amend, setAmend] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [aiBusy, setAiBusy] = useState(false);
  // What the box held before the last AI message, for "Undo AI message".
  const [undoSnapshot, setUndoSnapshot] = useState<MessageParts | null>(null);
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
  const { repoPath, mergeInProgress, mergeMessage, headMessage } = props;
  useEffect(() => setUndoSnapshot(null), [repoPath, mergeInProgress, mergeMessage, headMessage]);
  const { setFields } = draft;
  const type = (fields: MessageParts) => {
    setUndoSnapshot(null);
    setFields(fields);
  };
  const applyAiMessage = useCallback(
    (message: string) => {
      setUndoSnapshot({ subject, body });
      setFields(splitMessage(message));
    },
    [subject, body, setFields],
  );
  const undoAiMessage = () => {
    if (!undoSnapshot) return;
    setFields(undoSnapshot);
    setUndoSnapshot(null);
  };

  const action: CommitAction = props.commitAndPushOffered ? props.selectedAction : "commit";
  // Amending with nothing staged rewords the latest commit, as `git commit --amend` does.
  const disabled =
    (props.stagedCount === 0 && !amend) ||
    subject.trim() === "" ||
    props.committing ||
    props.busy ||
    aiBusy ||
    props.rebaseInProgress ||
    props.cherryPickInProgress ||
    (props.conflictCount ?? 0) > 0;

  useEffect(() => {
    if (!props.commitAndPushOffered || aiBusy) setMenuOpen(false);
  }, [props.commitAndPushOffered, aiBusy]);
  useOutsidePress(actionArea, menuOpen, () => setMenuOpen(false));

  const commit = async () => {
    if (disabled) return;
    const made = await props.onCommit(buildMessage(subject, body), amend, action);
    if (made === false) return;
    draft.setFields({ subject: "", body: "" });
    setAmend(false);
    setMenuOpen(false);
    setUndoSnapshot(null);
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
  // What the fields held when amend was turned on, and what amend put in them: turning amend off
  // gives the user's own text back unless they edited HEAD's message meanwhile.
  const beforeAmend = useRef<MessageParts | null>(null);
  const amendFill = useRef<MessageParts | null>(null);
  const toggleAmend = () => {
    if (aiBusy) return;
    const next = !amend;
    setAmend(next);
    setUndoSnapshot(null);
    if (!next) {
      const fill = amendFill.current;
      const untouched = fill === null || (fill.subject === subject && fill.body === body);
      if (beforeAmend.current && untouched) draft.setFields(beforeAmend.current);
      beforeAmend.current = null;
      amendFill.current = null;
      return;
    }
    beforeAmend.current = { subject, body };
    amendFill.current = null;
    if (!props.repoPath) return;
    (props.fetchHeadMessage ?? headMessageNow)(props.repoPath).then(
      (message) => {
        if (!amendOn.current || !message) return;
        amendFill.current = splitMessage(message);
        draft.setFields(amendFill.current);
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
        <AiCommitAction
          enabled={props.aiEnabled ?? false}
          configured={props.aiConfigured ?? false}
          repoPath={props.repoPath}
          stagedCount={props.stagedCount}
          subjectLimit={props.recommendedLength}
          workflow={commitWorkflow(amend, props)}
          message={body === "" ? subject : `${subject}\n\n${body}`}
          disabled={props.committing || props.busy}
          canUndo={undoSnapshot !== null}
          onApplyMessage={applyAiMessage}
          onUndo={undoAiMessage}
          onConfigure={() => props.onConfigureAi?.()}
          onBusyChange={setAiBusy}
        />
      </div>
      <input
        className={`commit-box__subject${subject.trim() === "" && props.stagedCount > 0 ? " commit-box__subject--warning" : ""}`}
        value={subject}
        placeholder={t(amend ? "commitBox.amendSubject" : "commitBox.commitSubject")}
        aria-label={t(amend ? "commitBox.amendMessage" : "commitBox.commitMessage")}
        onChange={(event) => type({ subject: event.target.value, body })}
        onKeyDown={onKeyDown}
      />
      <textarea
        className="commit-box__body"
        value={body}
        placeholder={t(amend ? "commitBox.amendBody" : "commitBox.commitBody")}
        onChange={(event) => type({ subject, body: event.target.value })}
        onKeyDown={onKeyDown}
      />
      {props.aiEnabled && props.aiConfigured && <PlanStatusLine className="commit-box__plan" />}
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
            disabled={props.committing || props.busy || aiBusy}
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

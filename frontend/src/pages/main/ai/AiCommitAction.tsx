import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { AiCommitWorkflow } from "../../../shared/backend/ai-types";
import { progressText, useAiRun } from "../../../shared/ai";
import { useOutsidePress } from "../titlebar/use-outside-press";
import { AiCommitComposer } from "./AiCommitComposer";
import { confirmReplace, runQuickGeneration } from "./quick-generation";
import "./ai-commit.css";

export interface AiCommitActionProps {
  enabled: boolean;
  configured: boolean;
  repoPath: string | null;
  stagedCount: number;
  subjectLimit: number;
  workflow: AiCommitWorkflow;
  /** The commit box's message: the subject, or subject, an empty line and body; untrimmed. */
  message: string;
  disabled: boolean;
  canUndo: boolean;
  onApplyMessage: (message: string) => void;
  onUndo: () => void;
  onConfigure: () => void;
  onBusyChange: (busy: boolean) => void;
}

/** "Generate" beside the amend toggle: one commit message in one click, or the composer. */
export function AiCommitAction(props: AiCommitActionProps) {
  const { t } = useTranslation("ai");
  const run = useAiRun();
  const { cancel } = run;
  const [menuOpen, setMenuOpen] = useState(false);
  const [composerOpen, setComposerOpen] = useState(false);
  const [composerBusy, setComposerBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const area = useRef<HTMLDivElement>(null);
  const messageNow = useRef(props.message);
  messageNow.current = props.message;
  const messageAtStart = useRef(props.message);
  const { onBusyChange } = props;
  useOutsidePress(area, menuOpen, () => setMenuOpen(false));

  useEffect(() => onBusyChange(run.running || composerBusy), [onBusyChange, run.running, composerBusy]);

  // Another repository, other staged changes or another workflow make the run's context stale.
  const inputs = `${props.repoPath}\0${props.stagedCount}\0${props.workflow}`;
  const seenInputs = useRef(inputs);
  useEffect(() => {
    if (seenInputs.current === inputs) return;
    seenInputs.current = inputs;
    cancel();
    setMenuOpen(false);
    setComposerOpen(false);
    setError(null);
  }, [inputs, cancel]);

  const usable = props.enabled && props.configured && !props.disabled;
  useEffect(() => {
    if (!usable) cancel();
  }, [usable, cancel]);

  useEffect(() => {
    if (!run.running || props.message === messageAtStart.current) return;
    cancel();
    setError(t("commit.editorChanged"));
  }, [props.message, run.running, cancel, t]);

  if (!props.enabled) return null;
  if (!props.configured) {
    return (
      <div className="ai-commit-action">
        <button
          type="button"
          className="ai-commit-action__configure"
          title={t("commit.configureTitle")}
          onClick={props.onConfigure}
        >
          {t("commit.configure")}
        </button>
      </div>
    );
  }

  const generate = async () => {
    if (run.running) {
      cancel();
      return;
    }
    const outcome = await runQuickGeneration(
      {
        repoPath: props.repoPath,
        stagedCount: props.stagedCount,
        subjectLimit: props.subjectLimit,
        workflow: props.workflow,
        disabled: props.disabled,
        busy: run.running || composerBusy,
        currentMessage: () => messageNow.current,
      },
      {
        begin: () => {
          messageAtStart.current = messageNow.current;
          setMenuOpen(false);
          setError(null);
          return run.begin("commit-");
        },
        isCurrent: run.isCurrent,
        end: run.end,
      },
    );
    if (outcome.kind === "failed") setError(outcome.error);
    if (outcome.kind === "applied") {
      messageAtStart.current = outcome.message;
      props.onApplyMessage(outcome.message);
    }
  };

  // The composer's "Accept": asks before replacing a message, and says whether it did.
  const accept = async (message: string) => {
    if (!(await confirmReplace(messageNow.current))) return false;
    props.onApplyMessage(message);
    return true;
  };

  const noStaged = props.stagedCount === 0;
  return (
    <div className="ai-commit-action" ref={area}>
      <div className="ai-commit-action__buttons">
        <button
          type="button"
          className="ai-commit-action__generate"
          title={t(run.running ? "actions.cancel" : "commit.generateTitle")}
          disabled={!run.running && (props.disabled || noStaged)}
          onClick={() => void generate()}
        >
          {t(run.running ? "actions.cancel" : "actions.generate")}
        </button>
        <button
          type="button"
          className="ai-commit-action__caret"
          aria-label={t("commit.options")}
          title={t("commit.options")}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          disabled={run.running || props.disabled || noStaged}
          onClick={() => setMenuOpen((open) => !open)}
        >
          ▾
        </button>
        {menuOpen && (
          <div className="ai-commit-action__menu" role="menu">
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenuOpen(false);
                setComposerOpen(true);
              }}
            >
              {t("actions.openComposer")}
            </button>
          </div>
        )}
      </div>
      {props.canUndo && !run.running && (
        <button type="button" className="ai-commit-action__undo" onClick={props.onUndo}>
          {t("commit.undo")}
        </button>
      )}
      {run.running ? (
        <span className="ai-commit-action__status" role="status">
          {progressText(run.stage, run.seconds)}
        </span>
      ) : (
        error !== null && (
          <span className="ai-commit-action__status ai-commit-action__status--error" role="alert">
            {error}
          </span>
        )
      )}
      {composerOpen && props.repoPath && (
        <AiCommitComposer
          repoPath={props.repoPath}
          subjectLimit={props.subjectLimit}
          workflow={props.workflow}
          message={props.message}
          actionBusy={run.running}
          onBusyChange={setComposerBusy}
          onAccept={accept}
          onClose={() => {
            setComposerBusy(false);
            setComposerOpen(false);
          }}
        />
      )}
    </div>
  );
}

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  generateAiCommitMessages,
  getAiCommitContextPreview,
  getAiConfiguration,
  getAiRepositoryPolicy,
  grantAiConsent,
  setAiRepositoryPolicy,
} from "../../../shared/backend/ai";
import type { AiCommitWorkflow, AiContextPreview, AiRepositoryPolicy } from "../../../shared/backend/ai-types";
import {
  AiDialog,
  ContextPreviewPanel,
  PlanStatusLine,
  aiErrorText,
  progressText,
  showPlanNotice,
  useAiRun,
} from "../../../shared/ai";
import { COMMIT_STYLES, policyStyle, styleKeys, type CommitStyle } from "./commit-policy";

export interface AiCommitComposerProps {
  repoPath: string;
  subjectLimit: number;
  workflow: AiCommitWorkflow;
  message: string;
  /** The commit action is running its own generation. */
  actionBusy: boolean;
  onBusyChange: (busy: boolean) => void;
  /** Puts the message into the commit box after asking; answers whether it did. */
  onAccept: (message: string) => Promise<boolean>;
  onClose: () => void;
}

interface Controls {
  style: CommitStyle;
  type: string;
  scope: string;
  language: string;
}

const controlsOf = (policy: AiRepositoryPolicy): Controls => ({
  style: policyStyle(policy),
  type: policy.defaultCommitType,
  scope: policy.defaultCommitScope,
  language: policy.defaultLanguage,
});

/** Up to three candidate messages with explicit style controls; nothing reaches the box until "Accept". */
export function AiCommitComposer(props: AiCommitComposerProps) {
  const { t } = useTranslation("ai");
  const run = useAiRun();
  const { repoPath, subjectLimit, workflow, message, onBusyChange } = props;
  const [consentRequired, setConsentRequired] = useState(false);
  const [preview, setPreview] = useState<AiContextPreview | null>(null);
  const [policy, setPolicy] = useState<AiRepositoryPolicy | null>(null);
  const [controls, setControls] = useState<Controls>({ style: "RepositoryStyle", type: "", scope: "", language: "" });
  const [candidateCount, setCandidateCount] = useState(1);
  const [issueKey, setIssueKey] = useState("");
  const [instruction, setInstruction] = useState("");
  const [candidates, setCandidates] = useState<string[]>([]);
  const [selected, setSelected] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [defaultsSaved, setDefaultsSaved] = useState(false);
  const reads = useRef(0);

  useEffect(() => onBusyChange(run.running), [onBusyChange, run.running]);

  useEffect(() => {
    reads.current += 1;
    const read = reads.current;
    Promise.all([
      getAiConfiguration(),
      getAiCommitContextPreview(repoPath, subjectLimit, workflow, message),
      getAiRepositoryPolicy(repoPath),
    ]).then(
      ([view, nextPreview, nextPolicy]) => {
        if (read !== reads.current) return;
        setConsentRequired(view.consentRequired);
        setPreview(nextPreview);
        setPolicy(nextPolicy);
        setControls(controlsOf(nextPolicy));
      },
      (failure: unknown) => {
        if (read === reads.current) setError(aiErrorText(failure));
      },
    );
  }, [repoPath, subjectLimit, workflow, message]);

  const set = (field: keyof Controls) => (value: string) => setControls((current) => ({ ...current, [field]: value }));

  const allow = () => {
    grantAiConsent().then(
      () => setConsentRequired(false),
      (failure: unknown) => setError(aiErrorText(failure)),
    );
  };

  const generate = async () => {
    if (props.actionBusy) return;
    const { id, run: number } = run.begin("commit-");
    setError(null);
    try {
      await showPlanNotice(await getAiConfiguration());
      const result = await generateAiCommitMessages({
        repoPath,
        subjectLimit,
        operationId: id,
        candidateCount,
        mode: controls.style,
        commitType: controls.type,
        scope: controls.scope,
        language: controls.language,
        issueKey,
        additionalInstruction: instruction,
        workflow,
        existingMessage: message,
      });
      if (!run.isCurrent(number)) return;
      setCandidates(result.candidates.map((candidate) => candidate.message));
      setSelected(0);
    } catch (failure) {
      if (run.isCurrent(number)) setError(aiErrorText(failure));
    } finally {
      if (run.isCurrent(number)) run.end();
    }
  };

  const saveDefaults = async () => {
    if (!policy) return;
    const trimmed = { type: controls.type.trim(), scope: controls.scope.trim(), language: controls.language.trim() };
    const next: AiRepositoryPolicy = {
      ...policy,
      conventionalCommits: controls.style === "ConventionalCommits",
      commitMessageMode: controls.style,
      defaultCommitType: trimmed.type,
      defaultCommitScope: trimmed.scope,
      defaultLanguage: trimmed.language,
    };
    try {
      await setAiRepositoryPolicy(repoPath, next);
      setControls((current) => ({ ...current, ...trimmed }));
      setPolicy(next);
      setDefaultsSaved(true);
    } catch (failure) {
      setError(aiErrorText(failure));
    }
  };

  const accept = async () => {
    const chosen = candidates[selected];
    if (chosen === undefined) return;
    if (await props.onAccept(chosen)) props.onClose();
  };

  const hasCandidates = candidates.length > 0;
  const generateLabel = run.running ? "actions.generating" : hasCandidates ? "actions.regenerate" : "actions.generate";
  const status = run.running ? progressText(run.stage, run.seconds) : defaultsSaved ? t("commit.defaultsSaved") : null;
  const conventional = controls.style === "ConventionalCommits";

  return (
    <AiDialog
      className="ai-dialog--commit"
      title={t("commit.title")}
      subtitle={t("commit.subtitle")}
      onClose={props.onClose}
      status={status && <span role="status">{status}</span>}
      buttons={
        <>
          {run.running && (
            <button type="button" className="ai-button" onClick={run.cancel}>
              {t("actions.cancel")}
            </button>
          )}
          <button
            type="button"
            className="ai-button"
            disabled={run.running || policy === null}
            onClick={() => void saveDefaults()}
          >
            {t("actions.saveCommitDefaults")}
          </button>
          <button
            type="button"
            className="ai-button"
            onClick={() => {
              run.cancel();
              props.onClose();
            }}
          >
            {t("actions.discard")}
          </button>
          <button
            type="button"
            className={`ai-button${hasCandidates ? "" : " ai-button--primary"}`}
            disabled={run.running || props.actionBusy || consentRequired || preview === null}
            onClick={() => void generate()}
          >
            {t(generateLabel)}
          </button>
          <button
            type="button"
            className="ai-button ai-button--primary"
            disabled={run.running || !hasCandidates}
            onClick={() => void accept()}
          >
            {t("actions.accept")}
          </button>
        </>
      }
    >
      <PlanStatusLine />
      {preview && (
        <ContextPreviewPanel preview={preview} summarised consentRequired={consentRequired} onAllow={allow} />
      )}
      <div className="ai-dialog__grid">
        <label className="ai-dialog__field">
          {t("commit.mode")}
          <select value={controls.style} onChange={(event) => set("style")(event.target.value)}>
            {COMMIT_STYLES.map((style) => (
              <option key={style} value={style}>
                {t(styleKeys[style])}
              </option>
            ))}
          </select>
        </label>
        <label className="ai-dialog__field">
          {t("commit.candidateCount")}
          <select value={candidateCount} onChange={(event) => setCandidateCount(Number(event.target.value))}>
            {[1, 2, 3].map((count) => (
              <option key={count} value={count}>
                {count}
              </option>
            ))}
          </select>
        </label>
        {conventional && (
          <>
            <label className="ai-dialog__field">
              {t("commit.type")}
              <input value={controls.type} onChange={(event) => set("type")(event.target.value)} />
            </label>
            <label className="ai-dialog__field">
              {t("commit.scope")}
              <input value={controls.scope} onChange={(event) => set("scope")(event.target.value)} />
            </label>
          </>
        )}
        <label className="ai-dialog__field">
          {t("commit.language")}
          <input value={controls.language} onChange={(event) => set("language")(event.target.value)} />
        </label>
        <label className="ai-dialog__field">
          {t("commit.issueKey")}
          <input value={issueKey} onChange={(event) => setIssueKey(event.target.value)} />
        </label>
        <label className="ai-dialog__field ai-dialog__field--wide">
          {t("commit.additionalInstruction")}
          <textarea rows={2} value={instruction} onChange={(event) => setInstruction(event.target.value)} />
        </label>
      </div>
      {hasCandidates && (
        <section className="ai-candidates" aria-label={t("commit.candidates")}>
          <h3 className="ai-candidates__title">{t("commit.candidates")}</h3>
          {candidates.length === 1 ? (
            <pre className="ai-candidate ai-candidate--selected">{candidates[0]}</pre>
          ) : (
            candidates.map((candidate, index) => (
              <button
                key={index}
                type="button"
                className={`ai-candidate${index === selected ? " ai-candidate--selected" : ""}`}
                aria-pressed={index === selected}
                onClick={() => setSelected(index)}
              >
                <span className="ai-candidate__label">{t("commit.candidate", { count: index + 1 })}</span>
                <pre className="ai-candidate__text">{candidate}</pre>
              </button>
            ))
          )}
        </section>
      )}
      {error !== null && (
        <p className="ai-dialog__error" role="alert">
          {error}
        </p>
      )}
    </AiDialog>
  );
}

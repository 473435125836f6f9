import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  generateAiWriting,
  getAiConfiguration,
  getAiRepositoryPolicy,
  getAiWritingContextPreview,
  grantAiConsent,
  setAiRepositoryPolicy,
} from "../../../shared/backend/ai";
import type { AiContextPreview, AiRepositoryPolicy, AiWritingTask } from "../../../shared/backend/ai-types";
import { AiDialog, ContextPreviewPanel, aiErrorText, progressText, showPlanNotice, useAiRun } from "../../../shared/ai";
import { useCopiedFlag } from "../../../shared/use-copied-flag";
import { exclusionsText } from "./policy-form";
import { RepositoryPolicyForm } from "./RepositoryPolicyForm";

const TASKS: readonly AiWritingTask[] = ["StagedReview", "BranchSummary", "PullRequestDescription", "ReleaseNotes"];

const taskKeys: Record<AiWritingTask, string> = {
  StagedReview: "writing.tasks.stagedReview",
  BranchSummary: "writing.tasks.branchSummary",
  PullRequestDescription: "writing.tasks.pullRequestDescription",
  ReleaseNotes: "writing.tasks.releaseNotes",
};

/** Reviews, summaries, descriptions and release notes as a preview to copy; nothing is written anywhere. */
export function AiWritingTools({
  repoPath,
  initialTask = "StagedReview",
  onClose,
}: {
  repoPath: string;
  initialTask?: AiWritingTask;
  onClose: () => void;
}) {
  const { t } = useTranslation("ai");
  const run = useAiRun();
  const { copied, markCopied, resetCopied } = useCopiedFlag();
  const [task, setTask] = useState<AiWritingTask>(initialTask);
  const [baseReference, setBaseReference] = useState("");
  const [instruction, setInstruction] = useState("");
  const [preview, setPreview] = useState<AiContextPreview | null>(null);
  const [consentRequired, setConsentRequired] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [previewing, setPreviewing] = useState(false);
  const [policy, setPolicy] = useState<AiRepositoryPolicy | null>(null);
  const [exclusions, setExclusions] = useState("");
  const [environmentFields, setEnvironmentFields] = useState<string[]>([]);
  const [policySaved, setPolicySaved] = useState(false);
  // Raised whenever the context in question changes, so that a late preview is dropped.
  const context = useRef(0);
  const busy = previewing || run.running;

  useEffect(() => {
    let current = true;
    Promise.all([getAiRepositoryPolicy(repoPath), getAiConfiguration()]).then(
      ([loaded, view]) => {
        if (!current) return;
        setPolicy(loaded);
        setExclusions(exclusionsText(loaded.exclusions));
        setEnvironmentFields(view.environmentFields);
      },
      (failure: unknown) => {
        if (current) setError(aiErrorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [repoPath]);

  const forgetContext = () => {
    context.current += 1;
    setPreview(null);
    setResult(null);
    setError(null);
    setPreviewing(false);
    resetCopied();
  };

  const previewContext = async () => {
    context.current += 1;
    const asked = context.current;
    setPreviewing(true);
    setError(null);
    setResult(null);
    try {
      const [view, next] = await Promise.all([
        getAiConfiguration(),
        getAiWritingContextPreview({ repoPath, task, baseReference }),
      ]);
      if (asked !== context.current) return;
      setConsentRequired(view.consentRequired);
      setPreview(next);
    } catch (failure) {
      if (asked !== context.current) return;
      setPreview(null);
      setError(aiErrorText(failure));
    } finally {
      if (asked === context.current) setPreviewing(false);
    }
  };

  const generate = async () => {
    const { id, run: number } = run.begin("writing-");
    const asked = context.current;
    setError(null);
    resetCopied();
    try {
      await showPlanNotice(await getAiConfiguration());
      const written = await generateAiWriting({
        repoPath,
        task,
        baseReference,
        additionalInstruction: instruction,
        operationId: id,
      });
      if (run.isCurrent(number) && asked === context.current) setResult(written.content);
    } catch (failure) {
      if (run.isCurrent(number) && asked === context.current) setError(aiErrorText(failure));
    } finally {
      if (run.isCurrent(number)) run.end();
    }
  };

  const savePolicy = async () => {
    if (!policy) return;
    try {
      await setAiRepositoryPolicy(repoPath, policy);
      setExclusions(exclusionsText(policy.exclusions));
      setPolicySaved(true);
      forgetContext();
    } catch (failure) {
      setError(aiErrorText(failure));
    }
  };

  const cancel = () => {
    run.cancel();
    context.current += 1;
    setPreviewing(false);
  };

  const copy = () => {
    if (result === null) return;
    navigator.clipboard?.writeText(result).catch(() => undefined);
    markCopied();
  };

  const hasResult = result !== null;
  const basePlaceholder = task === "StagedReview" ? null : t(`writing.basePlaceholders.${task}`);
  return (
    <AiDialog
      className="ai-dialog--commit"
      title={t("writing.title")}
      subtitle={t("writing.subtitle")}
      onClose={onClose}
      status={run.running && <span role="status">{progressText(run.stage, run.seconds)}</span>}
      buttons={
        <>
          {busy && (
            <button type="button" className="ai-button" onClick={cancel}>
              {t("actions.cancel")}
            </button>
          )}
          <button
            type="button"
            className="ai-button"
            onClick={() => {
              cancel();
              onClose();
            }}
          >
            {t("actions.discard")}
          </button>
          <button type="button" className="ai-button" disabled={busy} onClick={() => void previewContext()}>
            {t("actions.previewContext")}
          </button>
          <button
            type="button"
            className={`ai-button${hasResult ? "" : " ai-button--primary"}`}
            disabled={busy || preview === null || consentRequired}
            onClick={() => void generate()}
          >
            {t(run.running ? "actions.generating" : hasResult ? "actions.regenerate" : "actions.generate")}
          </button>
          <button
            type="button"
            className={`ai-button${hasResult ? " ai-button--primary" : ""}`}
            disabled={!hasResult}
            onClick={copy}
          >
            {t(copied ? "actions.copied" : "actions.copy")}
          </button>
        </>
      }
    >
      <div className="ai-dialog__grid">
        <label className="ai-dialog__field">
          {t("writing.task")}
          <select
            value={task}
            onChange={(event) => {
              setTask(event.target.value as AiWritingTask);
              forgetContext();
            }}
          >
            {TASKS.map((choice) => (
              <option key={choice} value={choice}>
                {t(taskKeys[choice])}
              </option>
            ))}
          </select>
        </label>
        {basePlaceholder !== null && (
          <label className="ai-dialog__field">
            {t("writing.baseReference")}
            <input
              value={baseReference}
              placeholder={basePlaceholder}
              onChange={(event) => {
                setBaseReference(event.target.value);
                forgetContext();
              }}
            />
          </label>
        )}
        <label className="ai-dialog__field ai-dialog__field--wide">
          {t("writing.additionalInstruction")}
          <textarea rows={2} value={instruction} onChange={(event) => setInstruction(event.target.value)} />
        </label>
      </div>
      {policy && (
        <RepositoryPolicyForm
          policy={policy}
          exclusions={exclusions}
          environmentFields={environmentFields}
          saved={policySaved}
          onChange={(next, text) => {
            setPolicy(next);
            setExclusions(text);
            setPolicySaved(false);
          }}
          onSave={() => void savePolicy()}
        />
      )}
      {preview && (
        <ContextPreviewPanel
          preview={preview}
          consentRequired={consentRequired}
          onAllow={() =>
            grantAiConsent().then(
              () => setConsentRequired(false),
              (failure: unknown) => setError(aiErrorText(failure)),
            )
          }
        />
      )}
      {hasResult && (
        <section className="ai-writing__result" aria-label={t("writing.result")}>
          <h3 className="ai-writing__result-title">{t("writing.result")}</h3>
          <pre className="ai-writing__result-text">{result}</pre>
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

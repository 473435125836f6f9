import i18n from "../../../shared/i18n";
import {
  generateAiCommitMessages,
  getAiCommitContextPreview,
  getAiConfiguration,
  getAiRepositoryPolicy,
  grantAiConsent,
} from "../../../shared/backend/ai";
import type { AiCommitWorkflow } from "../../../shared/backend/ai-types";
import {
  aiErrorCode,
  aiErrorText,
  confirmOutboundContext,
  previewNeedsQuestion,
  showPlanNotice,
} from "../../../shared/ai";
import { confirm } from "../../../shared/dialogs";
import { policyStyle } from "./commit-policy";

export interface QuickGenerationInputs {
  repoPath: string | null;
  stagedCount: number;
  subjectLimit: number;
  workflow: AiCommitWorkflow;
  disabled: boolean;
  /** A run of the control or of the composer is going. */
  busy: boolean;
  /** The commit box's message as it is now. */
  currentMessage: () => string;
}

/** The run the generation belongs to: its number outdates late replies of abandoned runs. */
export interface QuickRun {
  begin: () => { id: string; run: number };
  isCurrent: (run: number) => boolean;
  end: () => void;
}

export type QuickOutcome =
  { kind: "skipped" } | { kind: "stopped" } | { kind: "applied"; message: string } | { kind: "failed"; error: string };

const ai = (key: string) => i18n.t(key, { ns: "ai" });

/** Asks before an AI message replaces what the box holds; true when the box is empty. */
export async function confirmReplace(message: string): Promise<boolean> {
  if (message.trim() === "") return true;
  return confirm(ai("commit.replaceMessage"), {
    title: ai("commit.replaceTitle"),
    kind: "warning",
    okLabel: ai("commit.replace"),
    cancelLabel: ai("actions.cancel"),
  });
}

/**
 * One commit message in one click. Shows what is sent where (and asks for consent) first, sends
 * nothing while the box's message changes, and hands over the message only when the run is still
 * the latest and the box unchanged. An abandoned run ends silently.
 */
export async function runQuickGeneration(inputs: QuickGenerationInputs, run: QuickRun): Promise<QuickOutcome> {
  const { repoPath } = inputs;
  if (!repoPath || inputs.stagedCount === 0 || inputs.disabled || inputs.busy) return { kind: "skipped" };
  const atStart = inputs.currentMessage();
  if (!(await confirmReplace(atStart))) return { kind: "stopped" };

  const { id, run: number } = run.begin();
  const current = () => run.isCurrent(number);
  const unchanged = () => inputs.currentMessage() === atStart;
  try {
    const [view, preview, policy] = await Promise.all([
      getAiConfiguration(),
      getAiCommitContextPreview(repoPath, inputs.subjectLimit, inputs.workflow, atStart),
      getAiRepositoryPolicy(repoPath),
    ]);
    if (!current()) return { kind: "stopped" };
    await showPlanNotice(view);
    if (previewNeedsQuestion(preview, view.consentRequired)) {
      const agreed = await confirmOutboundContext(preview, view.consentRequired, true);
      if (!current()) return { kind: "stopped" };
      if (!agreed) {
        run.end();
        return { kind: "stopped" };
      }
      if (view.consentRequired) {
        await grantAiConsent();
        if (!current()) return { kind: "stopped" };
      }
    }
    if (!unchanged()) {
      run.end();
      return { kind: "failed", error: ai("commit.editorChanged") };
    }
    const style = policyStyle(policy);
    const conventional = style === "ConventionalCommits";
    const result = await generateAiCommitMessages({
      repoPath,
      subjectLimit: inputs.subjectLimit,
      operationId: id,
      candidateCount: 1,
      mode: style,
      commitType: conventional ? policy.defaultCommitType : "",
      scope: conventional ? policy.defaultCommitScope : "",
      language: policy.defaultLanguage,
      issueKey: "",
      additionalInstruction: "",
      workflow: inputs.workflow,
      existingMessage: atStart,
    });
    if (!current() || !unchanged()) return { kind: "stopped" };
    const candidate = result.candidates[0];
    if (!candidate) throw { code: "invalidResponse" };
    run.end();
    return { kind: "applied", message: candidate.message };
  } catch (failure) {
    if (!current()) return { kind: "stopped" };
    run.end();
    if (aiErrorCode(failure) === "operationCancelled") return { kind: "stopped" };
    return { kind: "failed", error: aiErrorText(failure) };
  }
}

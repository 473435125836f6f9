// The pieces every AI feature of the pages shares: error texts, the outbound-context preview and
// consent question, the ChatGPT plan notice and status line, "Manage usage", operation ids, the
// run with its progress, the cost text and the dialog frame.
export { AI_ERROR_TEXTS, aiErrorCode, aiErrorText, type AiErrorTexts } from "./error-text";
export {
  confirmOutboundContext,
  consentLine,
  destinationLine,
  excludedLine,
  excludedScopeNote,
  filesLine,
  previewNeedsQuestion,
  previewQuestionText,
  sizeLine,
} from "./context-preview";
export { planInformation, showPlanNotice, usageDestination, type PlanInformation, type UsageDestination } from "./plan";
export { costText } from "./cost";
export { makeOperationId, type AiOperationPrefix } from "./operation-id";
export { progressText, stageFor, type AiStage } from "./progress";
export { useAiRun, type AiRun } from "./use-ai-run";
export { AiDialog } from "./AiDialog";
export { ContextPreviewPanel } from "./ContextPreviewPanel";
export { ManageUsageButton } from "./ManageUsageButton";
export { PlanStatusLine } from "./PlanStatusLine";

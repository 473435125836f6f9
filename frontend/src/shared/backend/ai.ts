// The AI features: profiles and credentials, model discovery, consent and privacy, commit
// messages, writing tasks and conflict resolution. Every command fails with an `AiError` object.
import { invoke } from "../../shell";
import type {
  AiCommitCandidatesResult,
  AiCommitWorkflow,
  AiConfigurationView,
  AiConflictBatchUndoResult,
  AiConflictEligibility,
  AiConflictProposalResult,
  AiConflictResolutionResult,
  AiConnectionTestResult,
  AiContextPreview,
  AiModelInfo,
  AiModelPage,
  AiModelQuery,
  AiRepositoryPolicy,
  AiUsageRecord,
  AiWritingContextPreviewRequest,
  AiWritingResult,
  ChatGptSignOutResult,
  GenerateAiCommitMessagesRequest,
  GenerateAiWritingRequest,
  SaveAiConfigurationRequest,
} from "./ai-types";

/** Without a profile id, the selected profile. */
export const getAiConfiguration = (profileId?: string) =>
  invoke<AiConfigurationView>("get_ai_configuration", profileId === undefined ? {} : { profileId });

export const saveAiConfiguration = (request: SaveAiConfigurationRequest) =>
  invoke<AiConfigurationView>("save_ai_configuration", { request });

export const deleteAiProfile = (profileId: string) => invoke<AiConfigurationView>("delete_ai_profile", { profileId });

/** Stores the key, trimmed, for the selected profile. */
export const setAiApiKey = (apiKey: string) => invoke<AiConfigurationView>("set_ai_api_key", { apiKey });

/** Without a profile id, the selected profile's key. */
export const clearAiApiKey = (profileId?: string) =>
  invoke<AiConfigurationView>("clear_ai_api_key", profileId === undefined ? {} : { profileId });

export const connectOpenrouter = (callbackMessage: string) =>
  invoke<AiConfigurationView>("connect_openrouter", { callbackMessage });

export const testAiConnectionDraft = (request: SaveAiConfigurationRequest) =>
  invoke<AiConnectionTestResult>("test_ai_connection_draft", { request });

export const discoverAiModels = (query: AiModelQuery) => invoke<AiModelPage>("discover_ai_models", { query });

export const discoverAiModelsDraft = (request: SaveAiConfigurationRequest, query: AiModelQuery) =>
  invoke<AiModelPage>("discover_ai_models_draft", { request, query });

export const discoverAiModelDetailsDraft = (configuration: SaveAiConfigurationRequest, modelId: string) =>
  invoke<AiModelInfo>("discover_ai_model_details_draft", { request: { configuration, modelId } });

export const grantAiConsent = () => invoke<AiConfigurationView>("grant_ai_consent");

export const setAiRepositoryPolicy = (repoPath: string, policy: AiRepositoryPolicy) =>
  invoke<void>("set_ai_repository_policy", { request: { repoPath, policy } });

export const getAiRepositoryPolicy = (repoPath: string) =>
  invoke<AiRepositoryPolicy>("get_ai_repository_policy", { repoPath });

export const setAiPrivacySettings = (includeCommitHistory: boolean, globalExclusions: string[]) =>
  invoke<void>("set_ai_privacy_settings", { request: { includeCommitHistory, globalExclusions } });

export const getAiCommitContextPreview = (
  repoPath: string,
  subjectLimit: number,
  workflow: AiCommitWorkflow = "Normal",
  existingMessage = "",
) => invoke<AiContextPreview>("get_ai_commit_context_preview", { repoPath, subjectLimit, workflow, existingMessage });

export const generateAiCommitMessages = (request: GenerateAiCommitMessagesRequest) =>
  invoke<AiCommitCandidatesResult>("generate_ai_commit_messages", { request });

export const getAiWritingContextPreview = (request: AiWritingContextPreviewRequest) =>
  invoke<AiContextPreview>("get_ai_writing_context_preview", { request });

export const generateAiWriting = (request: GenerateAiWritingRequest) =>
  invoke<AiWritingResult>("generate_ai_writing", { request });

export const cancelAiOperation = (operationId: string) => invoke<void>("cancel_ai_operation", { operationId });

export const clearAiUsageHistory = () => invoke<void>("clear_ai_usage_history");

/** Oldest first. */
export const getAiUsageHistory = () => invoke<AiUsageRecord[]>("get_ai_usage_history");

export const getAiConflictContextPreview = (repoPath: string, filePath: string) =>
  invoke<AiContextPreview>("get_ai_conflict_context_preview", { request: { repoPath, filePath } });

/** An empty operation id lets the back end make its own. */
export const resolveConflictWithAi = (repoPath: string, filePath: string, operationId = "") =>
  invoke<AiConflictProposalResult>("resolve_conflict_with_ai", { request: { repoPath, filePath, operationId } });

export const regenerateAiConflictRegions = (proposalId: string, regionIds: string[], operationId = "") =>
  invoke<AiConflictProposalResult>("regenerate_ai_conflict_regions", {
    request: { proposalId, regionIds, operationId },
  });

export const applyAiConflictProposal = (proposalId: string, regionIds: string[]) =>
  invoke<AiConflictResolutionResult>("apply_ai_conflict_proposal", { request: { proposalId, regionIds } });

export const undoAiConflictProposal = (proposalId: string) =>
  invoke<AiConflictResolutionResult>("undo_ai_conflict_proposal", { proposalId });

export const undoAiConflictBatch = (proposalIds: string[]) =>
  invoke<AiConflictBatchUndoResult>("undo_ai_conflict_batch", { proposalIds });

export const getAiConflictEligibility = (repoPath: string, filePath: string) =>
  invoke<AiConflictEligibility>("get_ai_conflict_eligibility", { request: { repoPath, filePath } });

export const connectChatgpt = (profileId: string, reconsent: boolean, callbackMessage: string, operationId: string) =>
  invoke<AiConfigurationView>("connect_chatgpt", { profileId, reconsent, callbackMessage, operationId });

export const disconnectChatgpt = (profileId: string) =>
  invoke<ChatGptSignOutResult>("disconnect_chatgpt", { profileId });

export const acknowledgeChatgptPlan = (accountId: string) => invoke<void>("acknowledge_chatgpt_plan", { accountId });

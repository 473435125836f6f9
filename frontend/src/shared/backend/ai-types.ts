// The records of the AI commands, with the back end's camelCase keys. The pages read only the
// fields named here; records they pass back unchanged are kept open.

/** The error value of every AI command. */
export interface AiError {
  code: string;
  detail?: string;
  contextSizeKib?: number;
  contextLimitKib?: number;
}

export type AiProvider =
  | "Disabled"
  | "OpenAi"
  | "ChatGpt"
  | "Claude"
  | "Bedrock"
  | "Mistral"
  | "GoogleGemini"
  | "OpenRouter"
  | "AzureOpenAi"
  | "Ollama"
  | "LmStudio"
  | "OpenAiCompatible";
export type AiReasoningPreference = "Automatic" | "Off" | "ProviderDefault" | "Low" | "Medium" | "High";
export type AiEffortLevel = "Low" | "Medium" | "High";

export type AiEffortCapability =
  | { status: "unknown" }
  | { status: "accepted" }
  | { status: "unsupported" }
  | { status: "supported"; levels: AiEffortLevel[] };

export interface AiProfile {
  id: string;
  name: string;
  provider: string;
  endpoint: string;
  model: string;
  commitMessageModel: string;
  reasoningPreference: AiReasoningPreference;
  openRouter: Record<string, unknown>;
  apiStyle: "ChatCompletions" | "Responses";
  requestPath: string;
  modelsPath: string;
  authMode: "Bearer" | "Header" | "AwsSigV4" | "None";
  authHeader: string;
  maxTokensField: string;
  azureDeployment: string;
  azureApiVersion: string;
}

export interface ChatGptAccountView {
  id: string;
  label: string;
  email: string | null;
  signedIn: boolean;
  planEnabled: boolean;
  planNoticeAcknowledged: boolean;
}

/** The AI configuration as the settings window shows it. */
export interface AiConfigurationView {
  chatGptAccount: ChatGptAccountView | null;
  chatGptError: AiError | null;
  enabled: boolean;
  selectedProfileId: string;
  profiles: AiProfile[];
  provider: string;
  endpoint: string;
  model: string;
  commitMessageModel: string;
  reasoningPreference: AiReasoningPreference;
  effortCapability: AiEffortCapability;
  commitContextLimitKib: number;
  conflictContextLimitKib: number;
  commitMessageMaxTokens: number;
  conflictResolutionMaxTokens: number;
  commitMessagePrompt: string;
  conflictResolutionPrompt: string;
  includeCommitHistory: boolean;
  hasApiKey: boolean;
  credentialManagedByEnvironment: boolean;
  configured: boolean;
  sources: Record<string, string>;
  environmentFields: string[];
  consentRequired: boolean;
}

/** A profile as edited in the settings window, saved or sent as a draft. */
export interface SaveAiConfigurationRequest {
  enabled: boolean;
  /** Left out for a new profile. */
  profileId?: string;
  profileName: string;
  provider: string;
  endpoint: string;
  model: string;
  commitMessageModel: string;
  reasoningPreference: AiReasoningPreference;
  openRouter: Record<string, unknown>;
  apiStyle: string;
  requestPath: string;
  modelsPath: string;
  authMode: string;
  authHeader: string;
  maxTokensField: string;
  azureDeployment: string;
  azureApiVersion: string;
  /** Left out when empty. */
  apiKey?: string;
  [key: string]: unknown;
}

/** One recorded provider call of the usage history. */
export interface AiUsageRecord {
  /** Seconds since the Unix epoch. */
  timestamp: number;
  provider: AiProvider;
  profileId: string;
  model: string;
  task: string;
  durationMs: number;
  inputTokens: number | null;
  outputTokens: number | null;
  reasoningTokens: number | null;
  cachedTokens: number | null;
  cost: number | null;
  byok: boolean | null;
  requestId: string | null;
  generationId: string | null;
  routedProvider: string | null;
  routedModel: string | null;
  diagnostic: string | null;
  /** "completed", or the code of the failure. */
  status: string;
}

export interface AiUsage {
  inputTokens: number | null;
  outputTokens: number | null;
  cost: number | null;
}

/** Where a reply came from, as the AI replies report it. */
export interface AiRouting {
  usage: AiUsage;
  requestId: string | null;
  generationId: string | null;
  routedProvider: string | null;
  routedModel: string | null;
}

export interface AiConnectionTestResult extends AiRouting {
  effortCapability: AiEffortCapability;
}

export type AiModelSort =
  "Popularity" | "PromptPrice" | "CompletionPrice" | "Context" | "Latency" | "Throughput" | "CodingScore" | "Newest";

export interface AiModelQuery {
  search: string;
  page: number;
  pageSize: number;
  programmingOnly: boolean;
  author: string;
  hostingProvider: string;
  minimumContextLength: number | null;
  maximumPromptPrice: number | null;
  maximumCompletionPrice: number | null;
  zdrOnly: boolean;
  sort: AiModelSort;
}

export interface AiModelInfo {
  id: string;
  name: string;
  contextLength: number | null;
  reasoning: boolean;
  structuredOutput: boolean;
  promptPrice: string | null;
  completionPrice: string | null;
  availableProviders: string[];
  quantisations: string[];
  latency: number | null;
  throughput: number | null;
  uptime: number | null;
  zeroDataRetention: boolean;
  [key: string]: unknown;
}

export interface AiModelPage {
  models: AiModelInfo[];
  page: number;
  pageSize: number;
  hasMore: boolean;
}

export interface AiRepositoryPolicy {
  exclusions: string[];
  includeCommitHistory: boolean | null;
  conventionalCommits: boolean;
  commitMessageMode: "RepositoryStyle" | "ConventionalCommits" | "FreeForm" | null;
  defaultCommitType: string;
  defaultCommitScope: string;
  defaultLanguage: string;
  commitPromptFile: string;
  conflictPromptFile: string;
}

export interface AiContextPreview {
  provider: string;
  destinationAuthority: string;
  task: string;
  files: string[];
  excludedFiles: string[];
  contextSizeKib: number;
  contextLimitKib: number;
  includesCommitHistory: boolean;
}

export type AiCommitWorkflow = "Normal" | "Amend" | "Merge" | "Rebase" | "CherryPick" | "Revert";

export interface GenerateAiCommitMessagesRequest {
  repoPath: string;
  subjectLimit: number;
  operationId: string;
  candidateCount: number;
  mode: string;
  commitType: string;
  scope: string;
  language: string;
  issueKey: string;
  additionalInstruction: string;
  workflow: AiCommitWorkflow;
  existingMessage: string;
}

export interface AiCommitMessageResult extends AiRouting {
  message: string;
}

export interface AiCommitCandidatesResult {
  candidates: AiCommitMessageResult[];
}

export type AiWritingTask = "StagedReview" | "BranchSummary" | "PullRequestDescription" | "ReleaseNotes";

export interface AiWritingContextPreviewRequest {
  repoPath: string;
  task: AiWritingTask;
  /** Empty: the base is detected. */
  baseReference?: string;
}

export interface GenerateAiWritingRequest extends AiWritingContextPreviewRequest {
  additionalInstruction?: string;
  operationId?: string;
}

export interface AiWritingResult extends AiRouting {
  content: string;
}

export interface AiConflictRegionProposal {
  id: string;
  original: string;
  ours: string;
  theirs: string;
  ancestor: string | null;
  proposed: string;
  explanation: string;
}

export interface AiConflictProposalResult extends AiRouting {
  proposalId: string;
  filePath: string;
  regions: AiConflictRegionProposal[];
}

export interface AiConflictResolutionResult {
  filePath: string;
  resolvedRegions: number;
  markedResolved: boolean;
}

export interface AiConflictBatchUndoResult {
  /** How many of the proposals were undone. */
  undone: number;
  failed: { proposalId: string; reason: string }[];
}

export interface AiConflictEligibility {
  eligible: boolean;
  reason: string | null;
}

export interface ChatGptSignOutResult {
  revocationConfirmed: boolean;
}

/** Payload of the app-wide event "ai-operation-progress". */
export interface AiOperationProgress {
  operationId: string;
  task: string;
  stage: "collectingContext" | "contactingProvider" | "complete";
}

// The profile the AI tab edits: its fields as the page holds them, how they are filled from a
// configuration view or a stored profile, how a provider switch changes them, and the request the
// back end receives. Typed credentials stay apart from the draft and join only the request.
import type {
  AiConfigurationView,
  AiProfile,
  AiReasoningPreference,
  SaveAiConfigurationRequest,
} from "../../../shared/backend/ai-types";
import { defaultEndpoint, endpointForProvider, OPENROUTER_DEFAULT_ENDPOINT, providerEntry } from "./ai-providers";

export const DEFAULT_AZURE_API_VERSION = "2024-10-21";

export interface OpenRouterDraft {
  privacy: string;
  allowFallbacks: boolean;
  requireParameters: boolean;
  routingStrategy: string;
  maxPromptPrice: string;
  maxCompletionPrice: string;
  preferredMaxLatency: string;
  preferredMinThroughput: string;
  diagnostics: boolean;
  /** The three upstream lists as typed, comma-separated; made into lists only for a request. */
  preferredProviders: string;
  allowedProviders: string;
  ignoredProviders: string;
  /** Keys of the stored settings this page has no control for, sent back unchanged. */
  other: Record<string, unknown>;
}

export interface AiDraft {
  profileId: string;
  name: string;
  provider: string;
  endpoint: string;
  model: string;
  commitMessageModel: string;
  splitCommitModel: boolean;
  reasoningPreference: AiReasoningPreference;
  openRouter: OpenRouterDraft;
  apiStyle: string;
  requestPath: string;
  modelsPath: string;
  authMode: string;
  authHeader: string;
  maxTokensField: string;
  azureDeployment: string;
  azureApiVersion: string;
}

/** What the user types into the credential panel; never loaded, never stored in the page beyond it. */
export interface TypedCredentials {
  apiKey: string;
  accessKeyId: string;
  secretAccessKey: string;
  sessionToken: string;
}

export const NO_TYPED_CREDENTIALS: TypedCredentials = {
  apiKey: "",
  accessKeyId: "",
  secretAccessKey: "",
  sessionToken: "",
};

const LIST_KEYS = ["preferredProviders", "allowedProviders", "ignoredProviders"] as const;
const TEXT_KEYS = [
  "privacy",
  "routingStrategy",
  "maxPromptPrice",
  "maxCompletionPrice",
  "preferredMaxLatency",
  "preferredMinThroughput",
] as const;

export const NEW_OPEN_ROUTER: OpenRouterDraft = {
  privacy: "NoDataCollection",
  allowFallbacks: true,
  requireParameters: true,
  routingStrategy: "Default",
  maxPromptPrice: "",
  maxCompletionPrice: "",
  preferredMaxLatency: "",
  preferredMinThroughput: "",
  diagnostics: false,
  preferredProviders: "",
  allowedProviders: "",
  ignoredProviders: "",
  other: {},
};

/** A typed upstream list as sent: split at commas, each part trimmed, empty parts dropped. */
export const splitList = (text: string) =>
  text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");

/** Stored OpenRouter settings as the section shows them; absent ones take the new-profile values. */
export function openRouterDraft(stored: Record<string, unknown> | undefined | null): OpenRouterDraft {
  if (!stored) return NEW_OPEN_ROUTER;
  const draft: OpenRouterDraft = { ...NEW_OPEN_ROUTER, other: {} };
  for (const [key, value] of Object.entries(stored)) {
    if ((LIST_KEYS as readonly string[]).includes(key)) {
      draft[key as (typeof LIST_KEYS)[number]] = Array.isArray(value) ? value.map(String).join(", ") : "";
    } else if ((TEXT_KEYS as readonly string[]).includes(key)) {
      draft[key as (typeof TEXT_KEYS)[number]] = typeof value === "string" ? value : "";
    } else if (key === "allowFallbacks" || key === "requireParameters" || key === "diagnostics") {
      draft[key] = value === true;
    } else {
      draft.other[key] = value;
    }
  }
  return draft;
}

function openRouterRecord(draft: OpenRouterDraft): Record<string, unknown> {
  const { other, preferredProviders, allowedProviders, ignoredProviders, ...plain } = draft;
  return {
    ...other,
    ...plain,
    preferredProviders: splitList(preferredProviders),
    allowedProviders: splitList(allowedProviders),
    ignoredProviders: splitList(ignoredProviders),
  };
}

export const NEW_PROFILE: AiDraft = {
  profileId: "",
  name: "",
  provider: "OpenRouter",
  endpoint: OPENROUTER_DEFAULT_ENDPOINT,
  model: "",
  commitMessageModel: "",
  splitCommitModel: false,
  reasoningPreference: "Automatic",
  openRouter: NEW_OPEN_ROUTER,
  apiStyle: "ChatCompletions",
  requestPath: "",
  modelsPath: "",
  authMode: "Bearer",
  authHeader: "",
  maxTokensField: "",
  azureDeployment: "",
  azureApiVersion: DEFAULT_AZURE_API_VERSION,
};

/** The fields of a stored profile that the view's own fields do not carry. */
function profileDetails(profile: Partial<AiProfile> | undefined) {
  return {
    name: profile?.name ?? "",
    openRouter: openRouterDraft(profile?.openRouter),
    apiStyle: profile?.apiStyle ?? "ChatCompletions",
    requestPath: profile?.requestPath ?? "",
    modelsPath: profile?.modelsPath ?? "",
    authMode: profile?.authMode ?? "Bearer",
    authHeader: profile?.authHeader ?? "",
    maxTokensField: profile?.maxTokensField ?? "",
    azureDeployment: profile?.azureDeployment ?? "",
    azureApiVersion: profile?.azureApiVersion || DEFAULT_AZURE_API_VERSION,
  };
}

/** The commit message model of a view, with the switch on when there is one. */
export const commitModelFields = (commitMessageModel: string | undefined) => ({
  commitMessageModel: commitMessageModel ?? "",
  splitCommitModel: (commitMessageModel ?? "").trim() !== "",
});

export const selectedProfile = (view: AiConfigurationView) =>
  view.profiles.find((profile) => profile.id === view.selectedProfileId);

/** The draft at load: a "Disabled" provider is shown as OpenRouter with its default endpoint. */
export function draftFromView(view: AiConfigurationView): AiDraft {
  const disabled = view.provider === "Disabled";
  return {
    ...profileDetails(selectedProfile(view)),
    profileId: view.selectedProfileId ?? "",
    provider: disabled ? "OpenRouter" : view.provider,
    endpoint: disabled ? OPENROUTER_DEFAULT_ENDPOINT : view.endpoint,
    model: view.model,
    ...commitModelFields(view.commitMessageModel),
    reasoningPreference: view.reasoningPreference ?? "Automatic",
  };
}

/** The draft after a delete: the provider as the reply has it, "Disabled" included. */
export function draftAfterDelete(view: AiConfigurationView): AiDraft {
  return {
    ...profileDetails(selectedProfile(view)),
    profileId: view.selectedProfileId ?? "",
    provider: view.provider,
    endpoint: view.endpoint,
    model: view.model,
    ...commitModelFields(view.commitMessageModel),
    reasoningPreference: view.reasoningPreference ?? "Automatic",
  };
}

/** The draft of a stored profile chosen in the select. */
export function draftFromProfile(profile: AiProfile): AiDraft {
  const provider = profile.provider === "Disabled" ? "OpenRouter" : profile.provider;
  return {
    ...profileDetails(profile),
    profileId: profile.id,
    provider,
    endpoint: profile.endpoint || defaultEndpoint(provider),
    model: profile.model,
    ...commitModelFields(profile.commitMessageModel),
    reasoningPreference: profile.reasoningPreference ?? "Automatic",
  };
}

/** The draft after the user picks another provider. */
export function draftWithProvider(draft: AiDraft, provider: string): AiDraft {
  const entry = providerEntry(provider);
  const next: AiDraft = {
    ...draft,
    provider,
    endpoint: endpointForProvider(provider, draft.endpoint),
    authMode: entry?.authMode ?? "Bearer",
    authHeader: entry?.authHeader ?? "",
  };
  if (provider !== "ChatGpt") return next;
  return {
    ...next,
    apiStyle: "Responses",
    model: "",
    commitMessageModel: "",
    requestPath: "",
    modelsPath: "",
    maxTokensField: "",
  };
}

/**
 * What the credential panel gives the back end: for Bedrock's IAM keys the compact JSON of the key
 * pair (and the session token when there is one), only once both keys are typed; else the typed key.
 */
export function credentialText(draft: Pick<AiDraft, "provider" | "authMode">, typed: TypedCredentials): string {
  if (draft.provider === "Bedrock" && draft.authMode === "AwsSigV4") {
    const accessKeyId = typed.accessKeyId.trim();
    const secretAccessKey = typed.secretAccessKey.trim();
    if (accessKeyId === "" || secretAccessKey === "") return "";
    const sessionToken = typed.sessionToken.trim();
    return JSON.stringify(
      sessionToken === "" ? { accessKeyId, secretAccessKey } : { accessKeyId, secretAccessKey, sessionToken },
    );
  }
  return typed.apiKey.trim();
}

/** The request of a save, a discovery or a test; endpoint and model go as typed. */
export function draftRequest(draft: AiDraft, enabled: boolean, credential = ""): SaveAiConfigurationRequest {
  return {
    enabled,
    ...(draft.profileId === "" ? {} : { profileId: draft.profileId }),
    profileName: draft.name,
    provider: draft.provider,
    endpoint: draft.endpoint,
    model: draft.model,
    commitMessageModel: draft.splitCommitModel ? draft.commitMessageModel.trim() : "",
    reasoningPreference: draft.reasoningPreference,
    openRouter: openRouterRecord(draft.openRouter),
    apiStyle: draft.apiStyle,
    requestPath: draft.requestPath,
    modelsPath: draft.modelsPath,
    authMode: draft.authMode,
    authHeader: draft.authHeader,
    maxTokensField: draft.maxTokensField,
    azureDeployment: draft.azureDeployment,
    azureApiVersion: draft.azureApiVersion,
    ...(credential === "" ? {} : { apiKey: credential }),
  };
}

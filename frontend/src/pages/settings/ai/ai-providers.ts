// The providers the AI tab offers, their default endpoints and the authentication each one starts
// with, the Bedrock runtime Regions, and the rule for endpoints that need no key.

export type AiAuthMode = "Bearer" | "Header" | "AwsSigV4" | "None";

export interface ProviderEntry {
  value: string;
  /** Key of its name under `options`. */
  label: string;
  endpoint: string;
  authMode: AiAuthMode;
  authHeader: string;
}

const OPENAI_BASE = "https://api.openai.com/v1";

export const BEDROCK_REGIONS = [
  "af-south-1",
  "ap-east-2",
  "ap-northeast-1",
  "ap-northeast-2",
  "ap-northeast-3",
  "ap-south-1",
  "ap-south-2",
  "ap-southeast-1",
  "ap-southeast-2",
  "ap-southeast-3",
  "ap-southeast-4",
  "ap-southeast-5",
  "ap-southeast-6",
  "ap-southeast-7",
  "ca-central-1",
  "ca-west-1",
  "eu-central-1",
  "eu-central-2",
  "eu-north-1",
  "eu-south-1",
  "eu-south-2",
  "eu-west-1",
  "eu-west-2",
  "eu-west-3",
  "il-central-1",
  "me-central-1",
  "me-south-1",
  "sa-east-1",
  "us-east-1",
  "us-east-2",
  "us-west-1",
  "us-west-2",
  "us-gov-east-1",
  "us-gov-west-1",
] as const;

/** The standard HTTPS Bedrock runtime endpoint of a Region. */
export const bedrockRuntimeUrl = (region: string) => `https://bedrock-runtime.${region}.amazonaws.com`;

/** The Region whose runtime endpoint this is, or null for a custom endpoint. */
export function bedrockRegionOf(endpoint: string): string | null {
  return BEDROCK_REGIONS.find((region) => bedrockRuntimeUrl(region) === endpoint) ?? null;
}

const bearer = { authMode: "Bearer", authHeader: "" } as const;

/** In the order of the provider select. */
export const PROVIDERS: readonly ProviderEntry[] = [
  { value: "Bedrock", label: "aiProviderBedrock", endpoint: bedrockRuntimeUrl("eu-west-2"), ...bearer },
  { value: "AzureOpenAi", label: "aiProviderAzure", endpoint: "", authMode: "Header", authHeader: "api-key" },
  { value: "ChatGpt", label: "aiProviderChatGpt", endpoint: OPENAI_BASE, ...bearer },
  {
    value: "Claude",
    label: "aiProviderClaude",
    endpoint: "https://api.anthropic.com/v1",
    authMode: "Header",
    authHeader: "x-api-key",
  },
  {
    value: "GoogleGemini",
    label: "aiProviderGemini",
    endpoint: "https://generativelanguage.googleapis.com/v1beta/openai",
    ...bearer,
  },
  { value: "LmStudio", label: "aiProviderLmStudio", endpoint: "http://127.0.0.1:1234/v1", ...bearer },
  { value: "Mistral", label: "aiProviderMistral", endpoint: "https://api.mistral.ai/v1", ...bearer },
  { value: "Ollama", label: "aiProviderOllama", endpoint: "http://127.0.0.1:11434/v1", ...bearer },
  { value: "OpenAi", label: "aiProviderOpenAi", endpoint: OPENAI_BASE, ...bearer },
  { value: "OpenAiCompatible", label: "aiProviderCompatible", endpoint: "", ...bearer },
  { value: "OpenRouter", label: "aiProviderOpenRouter", endpoint: "https://openrouter.ai/api/v1", ...bearer },
];

export const providerEntry = (provider: string) => PROVIDERS.find((entry) => entry.value === provider);

export const defaultEndpoint = (provider: string) => providerEntry(provider)?.endpoint ?? "";

export const OPENAI_API_BASE = OPENAI_BASE;
export const OPENROUTER_DEFAULT_ENDPOINT = defaultEndpoint("OpenRouter");

/**
 * The endpoint after a switch to `provider`: ChatGPT always uses the OpenAI base; an empty endpoint
 * or one that is some provider's default becomes the new provider's default; a custom one stays.
 */
export function endpointForProvider(provider: string, current: string): string {
  if (provider === "ChatGpt") return OPENAI_BASE;
  const isDefault = current === "" || PROVIDERS.some((entry) => entry.endpoint !== "" && entry.endpoint === current);
  return isDefault ? defaultEndpoint(provider) : current;
}

const LOCAL_PROVIDERS = new Set(["Ollama", "LmStudio", "OpenAiCompatible"]);

/** A loopback service of a provider that runs locally, which needs no key. */
export function isLocalKeylessEndpoint(provider: string, endpoint: string): boolean {
  if (!LOCAL_PROVIDERS.has(provider)) return false;
  let host: string;
  try {
    host = new URL(endpoint.trim()).hostname;
  } catch {
    return false;
  }
  host = host.replace(/^\[(.*)\]$/, "$1");
  return host === "localhost" || host === "::1" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);
}

/** Plain HTTP, whatever the case of the scheme. */
export const usesPlainHttp = (endpoint: string) => /^http:\/\//i.test(endpoint.trim());

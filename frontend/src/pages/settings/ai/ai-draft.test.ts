// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  credentialText,
  draftRequest,
  draftWithProvider,
  NEW_PROFILE,
  NO_TYPED_CREDENTIALS,
  openRouterDraft,
  type AiDraft,
} from "./ai-draft";
import { defaultEndpoint, isLocalKeylessEndpoint } from "./ai-providers";

const draft = (fields: Partial<AiDraft>): AiDraft => ({ ...NEW_PROFILE, ...fields });

describe("switching the provider", () => {
  it.each([
    // from, endpoint, to → endpoint, auth mode, header
    ["OpenAi", defaultEndpoint("OpenAi"), "Claude", defaultEndpoint("Claude"), "Header", "x-api-key"],
    ["OpenAi", "https://proxy.example/v1", "Claude", "https://proxy.example/v1", "Header", "x-api-key"],
    ["Claude", defaultEndpoint("Claude"), "Mistral", defaultEndpoint("Mistral"), "Bearer", ""],
    ["OpenRouter", "", "Ollama", "http://127.0.0.1:11434/v1", "Bearer", ""],
    ["OpenAi", defaultEndpoint("OpenAi"), "AzureOpenAi", "", "Header", "api-key"],
    ["OpenAi", defaultEndpoint("OpenAi"), "OpenAiCompatible", "", "Bearer", ""],
    ["Claude", "https://proxy.example/v1", "ChatGpt", "https://api.openai.com/v1", "Bearer", ""],
    ["Ollama", defaultEndpoint("Ollama"), "Bedrock", "https://bedrock-runtime.eu-west-2.amazonaws.com", "Bearer", ""],
  ])("%s at %s to %s: endpoint %s, %s %s", (from, endpoint, to, nextEndpoint, authMode, authHeader) => {
    const next = draftWithProvider(draft({ provider: from, endpoint, authMode: "Header", authHeader: "old" }), to);
    expect([next.provider, next.endpoint, next.authMode, next.authHeader]).toEqual([
      to,
      nextEndpoint,
      authMode,
      authHeader,
    ]);
  });

  it("empties the model fields and paths for ChatGPT, which speaks Responses only", () => {
    const before = draft({
      provider: "OpenAiCompatible",
      model: "m",
      commitMessageModel: "c",
      requestPath: "/x",
      modelsPath: "/y",
      maxTokensField: "max",
      apiStyle: "ChatCompletions",
    });
    expect(draftWithProvider(before, "ChatGpt")).toMatchObject({
      apiStyle: "Responses",
      model: "",
      commitMessageModel: "",
      requestPath: "",
      modelsPath: "",
      maxTokensField: "",
    });
    expect(draftWithProvider(before, "OpenAi")).toMatchObject({ model: "m", apiStyle: "ChatCompletions" });
  });
});

describe("the credential text", () => {
  const sigV4 = { provider: "Bedrock", authMode: "AwsSigV4" };
  it.each([
    [
      "both keys, no token",
      sigV4,
      { accessKeyId: " AKID ", secretAccessKey: " s3cret " },
      '{"accessKeyId":"AKID","secretAccessKey":"s3cret"}',
    ],
    [
      "with a session token",
      sigV4,
      { accessKeyId: "AKID", secretAccessKey: "s", sessionToken: " tok " },
      '{"accessKeyId":"AKID","secretAccessKey":"s","sessionToken":"tok"}',
    ],
    ["the access key ID alone", sigV4, { accessKeyId: "AKID", sessionToken: "tok" }, ""],
    ["the secret alone", sigV4, { secretAccessKey: "s" }, ""],
    [
      "Bedrock with a bearer key",
      { provider: "Bedrock", authMode: "Bearer" },
      { apiKey: " key ", accessKeyId: "A" },
      "key",
    ],
    ["any other provider", { provider: "OpenAi", authMode: "Bearer" }, { apiKey: "  sk-1  " }, "sk-1"],
  ])("%s", (_name, fields, typed, expected) => {
    expect(credentialText(fields, { ...NO_TYPED_CREDENTIALS, ...typed })).toBe(expected);
  });
});

it.each([
  ["Ollama", "http://[::1]:1234", true],
  ["LmStudio", "http://127.0.0.1", true],
  ["OpenAiCompatible", "http://localhost", true],
  ["Ollama", "http://127.10.20.30:11434/v1", true],
  ["Ollama", "https://example.com", false],
  ["Ollama", "http://127.0.0.1.example", false],
  ["Ollama", "not a url", false],
  ["OpenAi", "http://localhost", false],
])("%s at %s needs no key: %s", (provider, endpoint, keyless) => {
  expect(isLocalKeylessEndpoint(provider, endpoint)).toBe(keyless);
});

describe("the draft request", () => {
  it("leaves out an empty profile id and credential, and the commit model while the switch is off", () => {
    const request = draftRequest(draft({ commitMessageModel: "small", splitCommitModel: false }), true);
    expect(request).not.toHaveProperty("profileId");
    expect(request).not.toHaveProperty("apiKey");
    expect(request.commitMessageModel).toBe("");
    expect(
      draftRequest(draft({ commitMessageModel: " small ", splitCommitModel: true }), true).commitMessageModel,
    ).toBe("small");
  });

  it("sends endpoint and model as typed, and the upstream lists split from their typed text", () => {
    const openRouter = { ...openRouterDraft({ allowedProviders: ["a"], futureKey: 1 }), preferredProviders: "a, ,b," };
    const request = draftRequest(draft({ endpoint: " https://x/ ", model: " m ", openRouter }), false, "key");
    expect(request).toMatchObject({ endpoint: " https://x/ ", model: " m ", apiKey: "key" });
    expect(request.openRouter).toMatchObject({
      preferredProviders: ["a", "b"],
      allowedProviders: ["a"],
      ignoredProviders: [],
      futureKey: 1,
    });
  });

  it("shows stored upstream lists joined by commas", () => {
    expect(openRouterDraft({ preferredProviders: ["alpha", "beta"] }).preferredProviders).toBe("alpha, beta");
  });
});

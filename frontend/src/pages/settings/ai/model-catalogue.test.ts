import { describe, expect, it } from "vitest";
import type { AiModelInfo } from "../../../shared/backend/ai-types";
import i18n from "../../../shared/i18n";
import { aiView } from "../settings-test-backend";
import { NEW_PROFILE } from "./ai-draft";
import {
  catalogueQuery,
  effectiveCapability,
  modelLines,
  NO_FILTERS,
  priceText,
  reasoningAllowed,
  REASONING_CHOICES,
} from "./model-catalogue";

const t = i18n.getFixedT("en", "settings");

const model = (fields: Partial<AiModelInfo>): AiModelInfo => ({
  id: "m",
  name: "M",
  contextLength: null,
  reasoning: false,
  structuredOutput: false,
  promptPrice: null,
  completionPrice: null,
  availableProviders: [],
  quantisations: [],
  latency: null,
  throughput: null,
  uptime: null,
  zeroDataRetention: false,
  ...fields,
});

it.each([
  ["0.000000001", "$0.0010 / 1M tokens"],
  ["0", "$0.00 / 1M tokens"],
  ["0.000003", "$3.00 / 1M tokens"],
  ["-1", "unknown"],
  ["abc", "unknown"],
  [null, "unknown"],
])("a per-token price of %s shows %s", (price, shown) => {
  expect(priceText(t, price)).toBe(shown);
});

describe("the lines of a model entry", () => {
  it("lists the facts, prices, endpoints and performance it has, in order", () => {
    const lines = modelLines(
      t,
      model({
        contextLength: 128000,
        reasoning: true,
        structuredOutput: true,
        promptPrice: "0.000001",
        completionPrice: null,
        availableProviders: ["alpha", "beta"],
        latency: 0.456,
        throughput: 87.25,
        uptime: 100.5,
      }),
    );
    expect(lines).toEqual([
      "128,000 context tokens · reasoning · structured output",
      "Input $1.00 / 1M tokens · output unknown",
      "Providers: alpha, beta; quantisation: unknown",
      "Latency 0.46 s · throughput 87.3 tok/s · uptime unknown%",
    ]);
  });

  it("shows nothing for an entry without details", () => {
    expect(modelLines(t, model({}))).toEqual([]);
  });
});

describe("the query of a catalogue page", () => {
  const filters = {
    ...NO_FILTERS,
    programmingOnly: true,
    author: "x",
    minimumContextLength: "8000",
    maximumPromptPrice: "3",
    maximumCompletionPrice: "-1",
  };
  it.each([
    ["3", 0.000003],
    ["0", 0],
    ["-1", null],
    ["", null],
    ["  ", null],
    ["cheap", null],
  ])("an input price of %j per million is sent as %j per token", (text, sent) => {
    expect(catalogueQuery("OpenRouter", "", 1, { ...NO_FILTERS, maximumPromptPrice: text }).maximumPromptPrice).toBe(
      sent,
    );
  });

  it("sends the filters as they stand, and a context minimum only above 0", () => {
    expect(catalogueQuery("OpenRouter", "gpt", 2, filters)).toEqual({
      search: "gpt",
      page: 2,
      pageSize: 100,
      programmingOnly: true,
      author: "x",
      hostingProvider: "",
      minimumContextLength: 8000,
      maximumPromptPrice: 0.000003,
      maximumCompletionPrice: null,
      zdrOnly: false,
      sort: "Popularity",
    });
    expect(catalogueQuery("OpenRouter", "", 1, { ...NO_FILTERS, minimumContextLength: "0" }).minimumContextLength).toBe(
      null,
    );
  });

  it("ignores the filters for ChatGPT", () => {
    expect(catalogueQuery("ChatGpt", "gpt", 3, { ...filters, zdrOnly: true })).toEqual({
      ...catalogueQuery("ChatGpt", "gpt", 3, NO_FILTERS),
      search: "gpt",
      page: 3,
    });
    expect(catalogueQuery("ChatGpt", "", 1, filters)).toMatchObject({
      programmingOnly: false,
      author: "",
      minimumContextLength: null,
      maximumPromptPrice: null,
      zdrOnly: false,
    });
  });
});

it.each([
  [{ status: "supported", levels: ["Low"] }, ["Automatic", "Off", "ProviderDefault", "Low"]],
  [{ status: "unsupported" }, ["Automatic", "Off", "ProviderDefault"]],
  [{ status: "accepted" }, ["Automatic", "Off", "ProviderDefault", "Low", "Medium", "High"]],
  [{ status: "unknown" }, ["Automatic", "Off", "ProviderDefault", "Low", "Medium", "High"]],
] as const)("capability %j leaves %j enabled", (capability, enabled) => {
  expect(
    REASONING_CHOICES.map(([level]) => level).filter((level) => reasoningAllowed(capability as never, level)),
  ).toEqual(enabled);
});

describe("the capability the reasoning select goes by", () => {
  const view = aiView({
    provider: "OpenAi",
    endpoint: "https://api.example/v1",
    model: "m",
    effortCapability: { status: "unsupported" },
  });
  const draft = { ...NEW_PROFILE, provider: "OpenAi", endpoint: " https://api.example/v1 ", model: "m " };
  it.each([
    ["the same provider, endpoint and model, untrimmed", {}, "unsupported"],
    ["another model", { model: "n" }, "unknown"],
    ["another endpoint", { endpoint: "https://other.example/v1" }, "unknown"],
    ["another provider", { provider: "Mistral" }, "unknown"],
  ])("for %s is %s", (_name, change, status) => {
    expect(effectiveCapability(view, { ...draft, ...change }).status).toBe(status);
  });
});

import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AiConfigurationView, AiProfile, AiUsageRecord } from "../../../shared/backend/ai-types";
import "../../../shared/i18n";
import { SettingsPage } from "../SettingsPage";
import { aiView, installSettingsBackend, makeWorld, type SettingsWorld } from "../settings-test-backend";

vi.mock("../../../shared/platform", () => ({ currentPlatform: () => "linux" }));

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let world: SettingsWorld;
let backend: ReturnType<typeof installSettingsBackend>;
let root: Root;
let container: HTMLDivElement;

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
const settleAll = async () => {
  for (let turn = 0; turn < 6; turn++) await settle();
};
const status = () => container.querySelector(".settings-window__status")?.textContent;
const button = (label: string) =>
  [...container.querySelectorAll("button")].find((node) => node.textContent === label) as HTMLButtonElement | undefined;
const labelled = <T extends Element>(label: string) => container.querySelector(`[aria-label="${label}"]`) as T | null;
const switchNamed = (label: string) =>
  [...container.querySelectorAll(".settings-window__switch")].find((node) => node.textContent === label)
    ?.firstElementChild as HTMLInputElement | undefined;
const sent = (cmd: string) => backend.calls.filter((call) => call.cmd === cmd).map((call) => call.payload);
const names = () => backend.calls.map((call) => call.cmd);

function type(input: Element | null, value: string) {
  if (!input) throw new Error("no such control");
  const prototype =
    input instanceof HTMLSelectElement
      ? HTMLSelectElement.prototype
      : input instanceof HTMLTextAreaElement
        ? HTMLTextAreaElement.prototype
        : HTMLInputElement.prototype;
  act(() => {
    Object.getOwnPropertyDescriptor(prototype, "value")?.set?.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

async function click(label: string) {
  const found = button(label);
  if (!found) throw new Error(`no button ${label}`);
  act(() => found.click());
  await settleAll();
}

async function openAiTab() {
  act(() => root.render(<SettingsPage />));
  for (let turn = 0; turn < 20 && status() === "Ready."; turn++) await settle();
  await settle();
  await click("AI");
}

function profile(id: string, provider: string, fields: Partial<AiProfile> = {}): AiProfile {
  return {
    id,
    name: id.toUpperCase(),
    provider,
    endpoint: "",
    model: `${id}-model`,
    commitMessageModel: "",
    reasoningPreference: "Automatic",
    openRouter: {},
    apiStyle: "ChatCompletions",
    requestPath: "",
    modelsPath: "",
    authMode: "Bearer",
    authHeader: "",
    maxTokensField: "",
    azureDeployment: "",
    azureApiVersion: "",
    ...fields,
  };
}

const profiles = [profile("a", "OpenAi"), profile("b", "Claude"), profile("c", "ChatGpt")];

/** The view of one of the profiles above, selected. */
function viewOf(id: string, fields: Partial<AiConfigurationView> = {}): AiConfigurationView {
  const selected = profiles.find((entry) => entry.id === id)!;
  return aiView({
    enabled: true,
    selectedProfileId: id,
    profiles,
    provider: selected.provider,
    endpoint: "https://api.example/v1",
    model: selected.model,
    ...fields,
  });
}

/** A reply that the test hands out when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const deliver = (event: string) => act(() => window.__PELMOR_IPC__.event({ event, payload: null, target: null }));

beforeEach(() => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  window.__PELMOR_WINDOW__ = Object.freeze({ label: "settings" });
  localStorage.clear();
  world = makeWorld({ ai: viewOf("a") });
  backend = installSettingsBackend(world);
  container = document.createElement("div");
  document.body.replaceChildren(container);
  root = createRoot(container);
});
afterEach(() => act(() => root.unmount()));

describe("the AI switch", () => {
  it("shows the tab only while it is on, and hides an open tab's content at once", async () => {
    world.ai = aiView();
    act(() => root.render(<SettingsPage />));
    await settleAll();
    expect(button("AI")).toBeUndefined();
    act(() => switchNamed("Enable experimental AI extension")!.click());
    await click("AI");
    expect(labelled("AI provider")).not.toBeNull();
    await click("Application");
    act(() => switchNamed("Enable experimental AI extension")!.click());
    expect(button("AI")).toBeUndefined();
  });

  it("is read-only while the launch environment sets it", async () => {
    world.ai = aiView({ enabled: true, environmentFields: ["enabled"] });
    act(() => root.render(<SettingsPage />));
    await settleAll();
    expect(switchNamed("Enable experimental AI extension")!.disabled).toBe(true);
    expect(container.textContent).toContain(
      "This value is controlled by a launch-time environment variable and is read-only.",
    );
  });
});

describe("replies that arrive late", () => {
  it("drops a profile's view that arrives after another profile was chosen", async () => {
    await openAiTab();
    const replies: Record<string, ReturnType<typeof deferred<AiConfigurationView>>> = {};
    world.answerAi = (cmd, payload) => {
      if (cmd !== "get_ai_configuration") return undefined;
      replies[payload.profileId as string] = deferred<AiConfigurationView>();
      return replies[payload.profileId as string].promise;
    };
    type(labelled("Profile"), "b");
    type(labelled("Profile"), "a");
    await settle();
    replies.a.resolve(viewOf("a", { hasApiKey: false }));
    await settleAll();
    replies.b.resolve(viewOf("b", { hasApiKey: true }));
    await settleAll();
    expect(labelled<HTMLSelectElement>("AI provider")!.value).toBe("OpenAi");
    expect(container.textContent).toContain("No API key is configured.");
    expect(button("Clear API key")).toBeUndefined();
  });

  it("keeps the view when an update event's reply describes a provider the form has left", async () => {
    await openAiTab();
    type(labelled("AI provider"), "Claude");
    world.answerAi = (cmd) => (cmd === "get_ai_configuration" ? viewOf("a", { hasApiKey: true }) : undefined);
    deliver("ai-configuration-updated");
    await settleAll();
    expect(sent("get_ai_configuration").at(-1)).toEqual({ profileId: "a" });
    expect(container.textContent).toContain("No API key is configured.");

    type(labelled("AI provider"), "OpenAi");
    deliver("instance-settings-updated");
    await settleAll();
    expect(container.textContent).toContain("An API key is stored securely in the operating system credential store.");
  });

  it("applies the OpenRouter sign-in only while the same profile is edited", async () => {
    await openAiTab();
    type(labelled("AI provider"), "OpenRouter");
    const signIn = deferred<AiConfigurationView>();
    world.answerAi = (cmd) => (cmd === "connect_openrouter" ? signIn.promise : undefined);
    await click("Sign in with OpenRouter");
    expect(names().filter((name) => name === "save_ai_configuration" || name === "connect_openrouter")).toEqual([
      "save_ai_configuration",
      "connect_openrouter",
    ]);
    expect(sent("connect_openrouter")).toEqual([
      { callbackMessage: "OpenRouter authorisation was received. Return to Pelmor to finish connecting." },
    ]);
    expect(status()).toBe("Waiting for OpenRouter authorisation in your browser.");
    expect(button("Waiting for OpenRouter...")!.disabled).toBe(true);
    world.answerAi = undefined;
    type(labelled("Profile"), "b");
    await settleAll();
    signIn.resolve(viewOf("a", { provider: "OpenRouter", hasApiKey: true }));
    await settleAll();
    expect(labelled<HTMLSelectElement>("Profile")!.value).toBe("b");
    expect(labelled<HTMLSelectElement>("AI provider")!.value).toBe("Claude");
    expect(status()).not.toBe("Connected the current profile to OpenRouter.");
  });
});

describe("credentials", () => {
  it("stores a typed key through the draft and never puts it into the page or its storage", async () => {
    await openAiTab();
    const key = "sk-live-very-secret";
    world.answerAi = (cmd) => (cmd === "save_ai_configuration" ? viewOf("a", { hasApiKey: true }) : undefined);
    expect(button("Store key")!.disabled).toBe(true);
    type(labelled("API key"), `  ${key} `);
    const field = labelled<HTMLInputElement>("API key")!;
    expect([field.type, field.autocomplete, field.getAttribute("spellcheck")]).toEqual(["password", "off", "false"]);
    await click("Store key");
    expect(sent("save_ai_configuration").at(-1)).toMatchObject({ request: { profileId: "a", apiKey: key } });
    expect(status()).toBe("Stored the AI API key in the operating system credential store.");
    expect(field.value).toBe("");
    expect(field.placeholder).toBe("Stored securely");
    expect(button("Replace key")).toBeDefined();
    expect(container.innerHTML).not.toContain(key);
    expect(JSON.stringify({ ...localStorage })).not.toContain(key);

    world.answerAi = (cmd) => (cmd === "clear_ai_api_key" ? viewOf("a") : undefined);
    await click("Clear API key");
    expect(sent("clear_ai_api_key")).toEqual([{ profileId: "a" }]);
    expect(status()).toBe("Cleared the stored AI API key.");
  });

  it("keeps a key whose store failed, with the failure's text", async () => {
    await openAiTab();
    world.failing.save_ai_configuration = { code: "credentialStoreUnavailable" };
    type(labelled("API key"), "sk-1");
    await click("Store key");
    expect(status()).toBe("The operating system credential store is unavailable.");
    expect(labelled<HTMLInputElement>("API key")!.value).toBe("sk-1");
  });

  it("keeps Store key disabled for AWS keys until both are typed", async () => {
    await openAiTab();
    type(labelled("AI provider"), "Bedrock");
    type(labelled("Authentication"), "AwsSigV4");
    type(labelled("AWS access key ID"), "AKID");
    expect(button("Store key")!.disabled).toBe(true);
    type(labelled("AWS secret access key"), "secret");
    expect(button("Store key")!.disabled).toBe(false);
  });

  it("swaps the credential panel for the ChatGPT account, without a model", async () => {
    await openAiTab();
    type(labelled("AI provider"), "ChatGpt");
    expect(labelled("API key")).toBeNull();
    expect(labelled("Base URL")).toBeNull();
    expect(labelled<HTMLInputElement>("Model")!.value).toBe("");
    const signIn = button("Continue with ChatGPT")!;
    expect(signIn.hasAttribute("data-oai-siwc-button")).toBe(true);
    expect(signIn.classList.contains("settings-window__chatgpt-button")).toBe(true);
  });
});

describe("the ChatGPT sign-in", () => {
  const signedIn = (planEnabled: boolean) =>
    viewOf("c", {
      chatGptAccount: {
        id: "acc",
        label: "me@example",
        email: null,
        signedIn: true,
        planEnabled,
        planNoticeAcknowledged: true,
      },
    });

  async function chatGptProfile(view: AiConfigurationView) {
    world.ai = view;
    await openAiTab();
  }

  it.each([
    ["Continue with ChatGPT", false, viewOf("c")],
    ["Reconnect", false, signedIn(true)],
    ["Enable plan usage", true, signedIn(false)],
  ])("%s saves the draft first and sends reconsent %s", async (label, reconsent, view) => {
    await chatGptProfile(view);
    world.answerAi = (cmd) => (cmd === "connect_chatgpt" ? signedIn(false) : undefined);
    await click(label);
    const order = names().filter((name) => name === "save_ai_configuration" || name === "connect_chatgpt");
    expect(order).toEqual(["save_ai_configuration", "connect_chatgpt"]);
    const call = sent("connect_chatgpt")[0];
    expect(call).toMatchObject({
      profileId: "c",
      reconsent,
      callbackMessage: "You can return to Pelmor and close this window.",
    });
    expect(call.operationId).toMatch(/^chatgpt-\d+-[0-9a-f]+$/);
    expect(status()).toBe("ChatGPT account connected.");
  });

  it("lists the first page of ChatGPT models once plan usage is on", async () => {
    await chatGptProfile(viewOf("c"));
    world.answerAi = (cmd) => {
      if (cmd === "connect_chatgpt") return signedIn(true);
      if (cmd === "discover_ai_models_draft") {
        return {
          models: [{ id: "gpt-x", name: "GPT X", availableProviders: [], quantisations: [] }],
          page: 1,
          pageSize: 100,
          hasMore: false,
        };
      }
      return undefined;
    };
    await click("Continue with ChatGPT");
    expect(sent("discover_ai_models_draft")).toEqual([
      {
        request: {
          profileId: "c",
          provider: "ChatGpt",
          endpoint: "https://api.openai.com/v1",
          model: "c-model",
          reasoningPreference: "Automatic",
          apiStyle: "Responses",
        },
        query: {
          search: "",
          page: 1,
          pageSize: 100,
          programmingOnly: false,
          author: "",
          hostingProvider: "",
          minimumContextLength: null,
          maximumPromptPrice: null,
          maximumCompletionPrice: null,
          zdrOnly: false,
          sort: "Popularity",
        },
      },
    ]);
    expect(container.querySelector('[role="option"]')?.textContent).toContain("gpt-x");
  });

  it.each([
    ["a cancelled sign-in", null],
    ["a cancel after the sign-in ended", { code: "operationNotFound" }],
  ])("shows nothing for %s", async (_name, cancelFailure) => {
    await chatGptProfile(viewOf("c"));
    const signIn = deferred<AiConfigurationView>();
    world.answerAi = (cmd) => {
      if (cmd === "connect_chatgpt") return signIn.promise;
      if (cmd === "cancel_ai_operation" && cancelFailure) throw cancelFailure;
      return undefined;
    };
    await click("Continue with ChatGPT");
    expect(container.textContent).toContain("Complete ChatGPT sign-in in your browser. You can cancel this attempt.");
    const before = status();
    await click("Cancel sign-in");
    expect(sent("cancel_ai_operation")).toEqual([{ operationId: sent("connect_chatgpt")[0].operationId }]);
    signIn.reject({ code: "cancelled" });
    await settleAll();
    expect(status()).toBe(before);
    expect(button("Continue with ChatGPT")!.disabled).toBe(false);
  });

  it("signs a ChatGPT profile out before deleting it, and says when the sign-out was not confirmed", async () => {
    await chatGptProfile(viewOf("c"));
    world.answerAi = (cmd) => {
      if (cmd === "disconnect_chatgpt") return { revocationConfirmed: false };
      if (cmd === "delete_ai_profile") return viewOf("a");
      return undefined;
    };
    await click("Delete profile");
    expect(names().filter((name) => ["disconnect_chatgpt", "delete_ai_profile"].includes(name))).toEqual([
      "disconnect_chatgpt",
      "delete_ai_profile",
    ]);
    expect(sent("plugin:event|emit").map((payload) => payload.event)).toContain("ai-configuration-updated");
    expect(status()).toBe(
      "Disconnected this profile locally. Remote sign-out could not be confirmed; disconnect Pelmor in ChatGPT settings if needed.",
    );
    expect(labelled<HTMLSelectElement>("Profile")!.value).toBe("a");
  });
});

describe("Save", () => {
  const aiSteps = [
    "set_ai_commit_context_limit_kib",
    "set_ai_conflict_context_limit_kib",
    "set_ai_commit_message_max_tokens",
    "set_ai_conflict_resolution_max_tokens",
    "set_ai_commit_message_prompt",
    "set_ai_conflict_resolution_prompt",
    "set_ai_privacy_settings",
  ];

  async function save() {
    backend.calls.length = 0;
    await click("Save");
  }

  it("sends clamped limits, trimmed exclusions and the profile after the application's settings", async () => {
    await openAiTab();
    const commitLimit = labelled<HTMLInputElement>("Commit message context limit (KiB)")!;
    type(commitLimit, "20a00");
    expect(commitLimit.value).toBe("2000");
    expect(container.textContent).toContain("Large limits may increase provider costs");
    act(() => commitLimit.dispatchEvent(new FocusEvent("focusout", { bubbles: true })));
    expect(commitLimit.value).toBe("1024");
    type(labelled("Conflict resolution output limit (tokens)"), "");
    type(labelled("Global excluded paths"), "  *.env \n\n secrets/** \n");
    await save();
    const order = names();
    // The profile itself was left as loaded: it is read back, not saved.
    expect(order.slice(order.indexOf("set_repo_open_behaviour") + 1, order.indexOf("get_settings"))).toEqual([
      ...aiSteps,
      "get_ai_configuration",
    ]);
    expect(sent("set_ai_commit_context_limit_kib")).toEqual([{ aiCommitContextLimitKib: 1024 }]);
    expect(sent("set_ai_conflict_resolution_max_tokens")).toEqual([{ aiConflictResolutionMaxTokens: 4096 }]);
    expect(sent("set_ai_privacy_settings")).toEqual([
      { request: { includeCommitHistory: true, globalExclusions: ["*.env", "secrets/**"] } },
    ]);
    expect(status()).toMatch(/^Saved settings\./);
  });

  // (what the launch environment sets, the edit) → the profile step of Save. An untouched tab
  // stores no profile; an edited one is saved, the fields the environment sets included as the back
  // end keeps them.
  it.each<[string, string[], ((tab: HTMLElement) => void) | null, string]>([
    ["nothing, tab untouched", [], null, "get_ai_configuration"],
    ["the model, tab untouched", ["model", "commitMessagePrompt"], null, "get_ai_configuration"],
    [
      "the model, name edited",
      ["model", "commitMessagePrompt"],
      () => type(labelled("Profile name"), "Work"),
      "save_ai_configuration",
    ],
    ["nothing, name edited", [], () => type(labelled("Profile name"), "Work"), "save_ai_configuration"],
  ])("with the environment setting %s", async (_name, environmentFields, edit, profileStep) => {
    world.ai = viewOf("a", { environmentFields });
    await openAiTab();
    edit?.(container);
    await save();
    const order = names();
    expect(order.includes("set_ai_commit_message_prompt")).toBe(!environmentFields.includes("commitMessagePrompt"));
    expect(order.slice(order.indexOf("set_ai_privacy_settings") + 1, order.indexOf("get_settings"))).toEqual([
      profileStep,
    ]);
    if (profileStep === "save_ai_configuration") {
      expect(sent("save_ai_configuration")[0]).toMatchObject({ request: { profileId: "a", profileName: "Work" } });
    }
    expect(status()).toMatch(/^Saved settings\./);
  });

  // With no profile stored and AI off, a Save from another tab adds none.
  it("adds no profile when there is none and the AI tab was not touched", async () => {
    world.ai = aiView();
    act(() => root.render(<SettingsPage />));
    for (let turn = 0; turn < 20 && status() === "Ready."; turn++) await settle();
    await settle();
    act(() => type(labelled<HTMLSelectElement>("Theme")!, "Dark"));
    await save();
    expect(names()).not.toContain("save_ai_configuration");
    expect(status()).toMatch(/^Saved settings\./);
  });

  it("says next to each field the launch environment sets that it is read-only", async () => {
    world.ai = viewOf("a", { provider: "OpenAi", environmentFields: ["model", "endpoint"] });
    await openAiTab();
    const note = "This value is controlled by a launch-time environment variable and is read-only.";
    const rowOf = (label: string) => labelled(label)!.closest(".settings-window__row")!;
    expect(rowOf("Model").textContent).toContain(note);
    expect(rowOf("Base URL").textContent).toContain(note);
    expect(rowOf("Profile name").textContent).not.toContain(note);
  });

  it("keeps a typed comma in an upstream list and sends the list without empty parts", async () => {
    world.ai = viewOf("a", { provider: "OpenRouter" });
    await openAiTab();
    const preferred = labelled<HTMLInputElement>("Preferred upstream providers")!;
    type(preferred, "alpha,");
    expect(preferred.value).toBe("alpha,");
    await save();
    expect(sent("save_ai_configuration")[0]).toMatchObject({
      request: { openRouter: { preferredProviders: ["alpha"] } },
    });
  });
});

describe("the model catalogue", () => {
  const page = (number: number, count: number, hasMore: boolean) => ({
    models: Array.from({ length: count }, (_, index) => ({
      id: `m-${number}-${index}`,
      name: `Model ${index}`,
      availableProviders: [],
      quantisations: [],
    })),
    page: number,
    pageSize: 100,
    hasMore,
  });

  it("pages through the models and keeps the list when discovery fails", async () => {
    world.ai = viewOf("a", { provider: "OpenRouter" });
    await openAiTab();
    world.answerAi = (cmd, payload) =>
      cmd === "discover_ai_models_draft"
        ? page((payload.query as { page: number }).page, 100, (payload.query as { page: number }).page === 1)
        : undefined;
    await click("Discover models");
    expect(container.querySelectorAll('[role="option"]')).toHaveLength(100);
    await click("Next");
    expect(container.textContent).toContain("Page 2");
    expect(button("Next")!.disabled).toBe(true);
    world.failing.discover_ai_models_draft = { code: "modelDiscoveryUnavailable" };
    await click("Previous");
    expect(status()).toBe("Model discovery is unavailable for this provider or model.");
    expect(container.querySelector('[role="option"]')?.textContent).toContain("m-2-0");
  });
});

describe("the usage history", () => {
  const record = (timestamp: number, model: string, cost: number | null): AiUsageRecord => ({
    timestamp,
    provider: "OpenRouter",
    profileId: "a",
    model,
    task: "commitMessage",
    durationMs: 120,
    inputTokens: 10,
    outputTokens: null,
    reasoningTokens: null,
    cachedTokens: null,
    cost,
    byok: null,
    requestId: null,
    generationId: null,
    routedProvider: null,
    routedModel: null,
    diagnostic: null,
    status: "completed",
  });

  it("lists newest first, copies redacted diagnostics and clears the list", async () => {
    world.settings.extensions.ai.usageHistory = [record(1, "old", 0.5), record(2, "mid", null), record(3, "new", 0.25)];
    world.ai = viewOf("a", { endpoint: "https://api.example:8443/v1", sources: { model: "config" } });
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await openAiTab();
    const records = [...container.querySelectorAll(".settings-window__usage-record")];
    expect(records.map((node) => node.querySelector("strong")?.textContent)).toEqual(
      ["new", "mid", "old"].map((model) => `commitMessage · OpenRouter · ${model}`),
    );
    const shown = records.map((node) => node.textContent);
    expect(shown[1]).toContain("10 input tokens; 0 output tokens; cost unavailable");
    expect(shown[0]).toContain("$0.250000");

    await click("Copy redacted diagnostics");
    const copied = JSON.parse((writeText.mock.calls[0] as unknown as [string])[0]) as Record<string, unknown>;
    expect(Object.keys(copied)).toEqual([
      "enabled",
      "provider",
      "endpointAuthority",
      "model",
      "commitMessageModel",
      "configured",
      "environmentFields",
      "sources",
      "usageHistory",
    ]);
    expect(copied.endpointAuthority).toBe("api.example:8443");
    expect((writeText.mock.calls[0] as unknown as [string])[0]).toContain('\n  "enabled": true');
    expect(status()).toBe("Copied redacted AI diagnostics.");

    await click("Clear usage history");
    expect(names()).toContain("clear_ai_usage_history");
    expect(container.textContent).toContain("No AI requests have been recorded in the last 30 days.");
  });
});

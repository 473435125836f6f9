// @vitest-environment node
import { describe, expect, it } from "vitest";
import { aiErrorText } from "./error-text";

describe("the text of an AI failure", () => {
  it.each([
    [
      "a context too large with both sizes",
      { code: "contextTooLarge", contextSizeKib: 1200, contextLimitKib: 1024 },
      "Outbound context is 1200 KiB; the configured limit is 1024 KiB.",
    ],
    [
      "a context too large without sizes",
      { code: "contextTooLarge" },
      "The outbound context exceeds the configured limit.",
    ],
    [
      "a context too large with one size",
      { code: "contextTooLarge", contextSizeKib: 1200 },
      "The outbound context exceeds the configured limit.",
    ],
    [
      "an account code",
      { code: "chatGptUsageLimit" },
      "A ChatGPT plan or app usage limit was reached. Manage usage in ChatGPT settings.",
    ],
    ["an account code without a text", { code: "chatGptSomethingNew" }, "The AI request failed."],
    ["a known code", { code: "noStagedChanges", detail: "ignored" }, "Stage at least one change first."],
    ["a code without a text", { code: "noSuchCode" }, "The AI request failed."],
    ["an object without a code", { detail: "x" }, "The AI request failed."],
    ["a plain text", "Command generate_ai_commit_messages not found", "The AI request failed."],
    ["nothing", null, "The AI request failed."],
  ])("%s", (_, reason, text) => {
    expect(aiErrorText(reason)).toBe(text);
  });

  it("reads another page's texts, the account codes still from the shared ones", () => {
    const conflict = { ns: "projectView", group: "aiErrors" } as const;
    expect(aiErrorText({ code: "contextTooLarge", contextSizeKib: 60, contextLimitKib: 48 }, conflict)).toBe(
      "Conflict context is 60 KiB; the configured limit is 48 KiB.",
    );
    expect(aiErrorText({ code: "fileChanged" }, conflict)).toBe(
      "The file changed while the AI request was running. Nothing was applied.",
    );
    expect(aiErrorText({ code: "chatGptUsageLimit" }, conflict)).toMatch(/^A ChatGPT plan or app usage limit/);
    // The eligibility reason without a text of its own reads as the namespace's unknown text.
    expect(aiErrorText({ code: "noUnmergedIndex" }, { ns: "centre", group: "aiErrors" })).toBe(
      "The AI request failed.",
    );
    // Settings have no sized text: the plain one is used.
    expect(
      aiErrorText(
        { code: "contextTooLarge", contextSizeKib: 9, contextLimitKib: 8 },
        { ns: "settings", group: "aiErrors" },
      ),
    ).toBe("The outbound context exceeds the configured limit.");
  });
});

import { expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import { aiSettingsErrorText } from "./ai-error-text";

const t = i18n.getFixedT("en", "settings");

it.each([
  [{ code: "invalidEnvironment", detail: "PELMOR_AI_MODEL" }, "The launch-time variable PELMOR_AI_MODEL is invalid."],
  [{ code: "invalidEnvironment", detail: "pelmor_ai_model" }, "A launch-time AI environment variable is invalid."],
  [{ code: "invalidEnvironment" }, "A launch-time AI environment variable is invalid."],
  [{ code: "chatGptOAuthDenied" }, "ChatGPT sign-in was denied."],
  [{ code: "chatGptSomethingNew" }, i18n.t("errors.unknown", { ns: "ai" })],
  [{ code: "insecureRemoteEndpoint" }, "Remote AI endpoints must use HTTPS."],
  [{ code: "neverHeardOf" }, "The AI request failed."],
  ["a plain text", "The AI request failed."],
  [null, "The AI request failed."],
])("%j reads %j", (failure, text) => {
  expect(aiSettingsErrorText(t, failure)).toBe(text);
});

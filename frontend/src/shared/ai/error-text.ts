import i18n from "../i18n";
import type { Namespace } from "../catalogue/en";
import type { AiError } from "../backend/ai-types";

/** Where a page keeps its AI error texts: a namespace and the group holding one text per code. */
export interface AiErrorTexts {
  ns: Namespace;
  group: string;
}

/** The commit action, composer and writing tools read theirs from the `ai` namespace. */
export const AI_ERROR_TEXTS: AiErrorTexts = { ns: "ai", group: "errors" };

/** The `code` of a rejected AI command; none when the failure is not an `AiError` object. */
export function aiErrorCode(reason: unknown): string | null {
  if (typeof reason !== "object" || reason === null) return null;
  const code = (reason as { code?: unknown }).code;
  return typeof code === "string" && code !== "" ? code : null;
}

const isSize = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);

function known(texts: AiErrorTexts, key: string, values?: Record<string, unknown>): string | null {
  const full = `${texts.group}.${key}`;
  return i18n.exists(full, { ns: texts.ns }) ? i18n.t(full, { ns: texts.ns, ...values }) : null;
}

/**
 * The text of a failed AI command. A context that is too large names both sizes when the error
 * carries them; the account codes ("chatGpt…") are shared by every page and live in the `ai`
 * namespace; any other code is looked up in the page's own texts. A code without a text, and a
 * failure without a code, read as the page's "unknown" text, never as the raw key.
 */
export function aiErrorText(reason: unknown, texts: AiErrorTexts = AI_ERROR_TEXTS): string {
  const code = aiErrorCode(reason);
  const unknown = () => known(texts, "unknown") ?? i18n.t("errors.unknown", { ns: "ai" });
  if (code === null) return unknown();
  const error = reason as AiError;
  if (code === "contextTooLarge" && isSize(error.contextSizeKib) && isSize(error.contextLimitKib)) {
    const sized = known(texts, "contextTooLargeWithSize", {
      actual: error.contextSizeKib,
      limit: error.contextLimitKib,
    });
    if (sized !== null) return sized;
  }
  if (code.startsWith("chatGpt")) return known(AI_ERROR_TEXTS, code) ?? i18n.t("errors.unknown", { ns: "ai" });
  return known(texts, code) ?? unknown();
}

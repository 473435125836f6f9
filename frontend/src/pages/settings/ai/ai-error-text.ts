// The text of an AI failure in the settings window: a bad launch variable by its name, the ChatGPT
// account codes from the AI texts, every other code from this window's texts.
import type { TFunction } from "i18next";
import i18n from "../../../shared/i18n";

const LAUNCH_VARIABLE = /^[A-Z][A-Z0-9_]*$/;

function codeAndDetail(failure: unknown): { code: string; detail: unknown } {
  if (typeof failure === "object" && failure !== null && typeof (failure as { code?: unknown }).code === "string") {
    const { code, detail } = failure as { code: string; detail?: unknown };
    return { code, detail };
  }
  return { code: "unknown", detail: undefined };
}

export function aiSettingsErrorText(t: TFunction<"settings">, failure: unknown): string {
  const { code, detail } = codeAndDetail(failure);
  if (code === "invalidEnvironment" && typeof detail === "string" && LAUNCH_VARIABLE.test(detail)) {
    return t("aiErrors.invalidEnvironmentVariable", { variable: detail });
  }
  if (code.startsWith("chatGpt")) {
    return i18n.t(`errors.${code}`, { ns: "ai", defaultValue: i18n.t("errors.unknown", { ns: "ai" }) });
  }
  return t(`aiErrors.${code}`, { defaultValue: t("aiErrors.unknown") });
}

// The text of an AI failure in the settings window: a bad launch variable by its name, every other
// code by the shared rules over this window's texts.
import type { TFunction } from "i18next";
import { aiErrorText } from "../../../shared/ai";

const LAUNCH_VARIABLE = /^[A-Z][A-Z0-9_]*$/;

export function aiSettingsErrorText(t: TFunction<"settings">, failure: unknown): string {
  if (typeof failure === "object" && failure !== null) {
    const { code, detail } = failure as { code?: unknown; detail?: unknown };
    if (code === "invalidEnvironment" && typeof detail === "string" && LAUNCH_VARIABLE.test(detail)) {
      return t("aiErrors.invalidEnvironmentVariable", { variable: detail });
    }
  }
  return aiErrorText(failure, { ns: "settings", group: "aiErrors" });
}

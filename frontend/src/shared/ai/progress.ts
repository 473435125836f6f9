import i18n from "../i18n";
import type { AiOperationProgress } from "../backend/ai-types";

export type AiStage = AiOperationProgress["stage"];

const stageKeys: Record<AiStage, string> = {
  collectingContext: "progress.collectingContext",
  contactingProvider: "progress.contactingProvider",
  complete: "progress.complete",
};

/** "{stage} · {n} second(s)"; `key` names the page's own form of that text. */
export function progressText(stage: AiStage, seconds: number, key = "commit.progress"): string {
  const stageText = i18n.t(stageKeys[stage] ?? stageKeys.collectingContext, { ns: "ai" });
  return i18n.t(key, { ns: "ai", stage: stageText, count: seconds });
}

/** The stage a progress payload reports for `operationId`, or null when it is another run's. */
export function stageFor(payload: unknown, operationId: string | null): AiStage | null {
  if (operationId === null || typeof payload !== "object" || payload === null) return null;
  const { operationId: id, stage } = payload as Partial<AiOperationProgress>;
  if (id !== operationId || typeof stage !== "string" || !(stage in stageKeys)) return null;
  return stage;
}

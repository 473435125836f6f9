import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { listen } from "../../../shell";
import { progressText, stageFor, type AiStage } from "../../../shared/ai/progress";
import type { AiConflictState } from "./conflict-controller";

/**
 * Follows a running AI resolution: its stage and seconds, its cancel button, and after a batch
 * failure the choice to skip the file or stop. Mounted afresh for every operation id.
 */
export function AiResolutionBanner(props: {
  operationId: string;
  batchProgress: AiConflictState["batchProgress"];
  batchFailure: AiConflictState["batchFailure"];
  onCancel(): void;
  onSkip(): void;
  onStop(): void;
}) {
  const { t } = useTranslation("ai");
  const { operationId, batchProgress, batchFailure } = props;
  const [stage, setStage] = useState<AiStage>("collectingContext");
  const [seconds, setSeconds] = useState(0);

  useEffect(
    () =>
      listen("ai-operation-progress", (event) => {
        const next = stageFor(event.payload, operationId);
        if (next !== null) setStage(next);
      }),
    [operationId],
  );
  useEffect(() => {
    const startedAt = Date.now();
    const timer = window.setInterval(() => setSeconds(Math.floor((Date.now() - startedAt) / 1000)), 1000);
    return () => window.clearInterval(timer);
  }, []);

  const title = batchFailure
    ? t("conflict.batchFailureTitle")
    : batchProgress
      ? batchProgress.preparing
        ? t("conflict.preparingBatch")
        : t("conflict.generatingBatch", { current: batchProgress.current, total: batchProgress.total })
      : t("conflict.generatingProposal");
  const message = batchFailure
    ? t("conflict.batchFailureMessage", { file: batchFailure.filePath, message: batchFailure.message })
    : progressText(stage, seconds, "conflict.generationProgress");

  return (
    <div className="ai-resolution-banner" role="status">
      <span className="ai-resolution-banner__spinner" aria-hidden="true" />
      <span className="ai-resolution-banner__text">
        <strong>{title}</strong>
        <span>{message}</span>
      </span>
      <span className="ai-resolution-banner__actions">
        {batchFailure ? (
          <>
            <button type="button" onClick={props.onSkip}>
              {t("actions.skipFailedAndContinue")}
            </button>
            <button type="button" onClick={props.onStop}>
              {t("actions.stopBatch")}
            </button>
          </>
        ) : (
          <button type="button" title={t("conflict.cancelTitle")} onClick={props.onCancel}>
            {batchProgress ? t("actions.cancelResolveAll") : t("actions.cancelResolve")}
          </button>
        )}
      </span>
    </div>
  );
}

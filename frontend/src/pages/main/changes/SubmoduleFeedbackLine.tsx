import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { SubmoduleFeedback } from "../actions/submodule-controller";
import { elapsedSeconds } from "./submodule-buttons";

const active = (feedback: SubmoduleFeedback) => feedback.phase === "running" || feedback.phase === "refreshing";

/** The state of a submodule's running or failed operation, under its row and in the preview dialog. */
export function SubmoduleFeedbackLine(props: {
  feedback: SubmoduleFeedback;
  diagnosticShown: boolean;
  onToggleDiagnostic(): void;
  onDismiss?: () => void;
}) {
  const { t } = useTranslation("centre");
  const { feedback } = props;
  const [now, setNow] = useState(Date.now);
  const ticking = active(feedback);
  useEffect(() => {
    if (!ticking) return;
    setNow(Date.now());
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [ticking, feedback.startedAt]);
  const stop = (event: { stopPropagation(): void }) => event.stopPropagation();
  const errorShown = feedback.phase === "error" && !!feedback.error;
  return (
    <div
      className={`submodule-row__feedback submodule-row__feedback--${feedback.phase}`}
      role="status"
      onClick={stop}
      onDoubleClick={stop}
    >
      {ticking && <span className="spinner" aria-hidden="true" />}
      <span className="submodule-row__feedback-message">
        {feedback.message || t(`projectView:submoduleFeedback.running.${feedback.action}`)}
      </span>
      {ticking && (
        <span className="submodule-row__feedback-elapsed">
          {t("staging.submoduleElapsed", { seconds: elapsedSeconds(now, feedback.startedAt) })}
        </span>
      )}
      {errorShown && (
        <button type="button" onClick={props.onToggleDiagnostic}>
          {t(props.diagnosticShown ? "staging.hideDiagnostic" : "staging.showDiagnostic")}
        </button>
      )}
      {feedback.phase === "error" && props.onDismiss && (
        <button type="button" onClick={props.onDismiss}>
          {t("common:actions.dismiss")}
        </button>
      )}
      {errorShown && props.diagnosticShown && <pre className="submodule-row__diagnostic">{feedback.error}</pre>}
    </div>
  );
}

import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { HookProgress } from "../model/hook-decision";

/** Whole seconds since the start; never negative, even when the clock stepped back. */
export function elapsedSeconds(startedAt: number, now: number): number {
  return Math.max(0, Math.floor((now - startedAt) / 1000));
}

export function HookOutput(props: { output: string; truncated: boolean }) {
  const { t } = useTranslation("centre");
  return (
    <pre className="hook-output">
      {props.truncated ? `${props.output}\n${t("gitHooks.outputTruncated")}` : props.output}
    </pre>
  );
}

/** The banner above the tabs while an operation's Git hooks run, failed, or warned. */
export function HookProgressBanner(props: { progress: HookProgress; onDismiss(): void }) {
  const { t } = useTranslation("centre");
  const { progress } = props;
  const [expanded, setExpanded] = useState(progress.expanded);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => setExpanded(progress.expanded), [progress.expanded]);
  useEffect(() => {
    if (progress.phase !== "running") return;
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [progress.phase, progress.startedAt]);

  const operation = t(`gitHooks.operations.${progress.operation}`);
  const hook = progress.hookName ?? "";
  const title =
    progress.phase === "warning"
      ? t("gitHooks.warningTitle", { operation })
      : progress.phase === "awaitingDecision"
        ? t("gitHooks.failedTitle", { operation })
        : progress.hookName
          ? t("gitHooks.runningHook", { hook })
          : t("gitHooks.runningOperation", { operation });
  const message =
    progress.phase === "running"
      ? t("gitHooks.elapsed", { seconds: elapsedSeconds(progress.startedAt, now) })
      : progress.phase === "warning"
        ? t("gitHooks.warningMessage", { hook })
        : t("gitHooks.reviewFailure");

  return (
    <div className="staging__commit-progress--banner" role="status">
      {progress.phase === "running" ? (
        <span className="spinner" aria-hidden="true" />
      ) : (
        <span className="hook-banner__mark">!</span>
      )}
      <div className="hook-banner__text">
        <div className="hook-banner__title">{title}</div>
        <div className="hook-banner__message">{message}</div>
      </div>
      {progress.output !== "" && (
        <button type="button" onClick={() => setExpanded((open) => !open)}>
          {t(expanded ? "gitHooks.hideOutput" : "gitHooks.viewOutput")}
        </button>
      )}
      {progress.phase === "warning" && (
        <button type="button" onClick={props.onDismiss}>
          {t("gitHooks.dismiss")}
        </button>
      )}
      {expanded && progress.output !== "" && (
        <HookOutput output={progress.output} truncated={progress.outputTruncated} />
      )}
    </div>
  );
}

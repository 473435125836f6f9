import { useTranslation } from "react-i18next";
import type { CommitLogScope } from "../../../shared/backend/types";

export interface LogToolbarProps {
  scope: CommitLogScope;
  showGraph: boolean;
  searchActive: boolean;
  onScopeChange(scope: CommitLogScope): void;
  onShowGraphChange(on: boolean): void;
}

/** The graph switch and the scope buttons, in the tab strip while the Log tab is shown. */
export function LogToolbar(props: LogToolbarProps) {
  const { t } = useTranslation("centre");
  const graphLabel = props.showGraph ? t("log.hideCommitGraph") : t("log.showCommitGraph");
  const scopeButton = (scope: CommitLogScope, label: string) => (
    <button
      type="button"
      className={`log-toolbar__scope${props.scope === scope ? " log-toolbar__scope--active" : ""}`}
      aria-pressed={props.scope === scope}
      onClick={() => props.onScopeChange(scope)}
    >
      {label}
    </button>
  );
  return (
    <div className="log-toolbar">
      <button
        type="button"
        className="log-toolbar__graph"
        title={graphLabel}
        aria-label={graphLabel}
        aria-pressed={props.showGraph}
        disabled={props.searchActive}
        onClick={() => props.onShowGraphChange(!props.showGraph)}
      >
        <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true">
          <circle cx="4" cy="3" r="2" fill="currentColor" />
          <circle cx="4" cy="11" r="2" fill="currentColor" />
          <circle cx="10" cy="7" r="2" fill="currentColor" />
          <path d="M4 5v4M4 5c0 2 6 0 6 2" stroke="currentColor" fill="none" />
        </svg>
      </button>
      <div role="group" aria-label={t("log.commitLogScope")} className="log-toolbar__scopes">
        {scopeButton("currentCheckout", t("log.currentCheckout"))}
        {scopeButton("allRefs", t("log.allRefs"))}
      </div>
    </div>
  );
}

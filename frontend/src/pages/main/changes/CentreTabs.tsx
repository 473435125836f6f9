import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { RepoStatus } from "../../../shared/backend/types";

export type CentreTab = "changes" | "log";

export function changesBadgeCount(status: RepoStatus | null): number {
  if (!status) return 0;
  return (
    status.stagedFiles.length +
    status.changedFiles.length +
    (status.unversionedItems ?? status.unversionedFiles).length +
    status.conflictedFiles.length
  );
}

/** The Changes and Log tabs of the centre pane. */
export function CentreTabs(props: {
  active: CentreTab;
  status: RepoStatus | null;
  onTabChange(tab: CentreTab): void;
  /** Shown at the strip's right end while the Log tab is active. */
  logToolbar?: ReactNode;
}) {
  const { t } = useTranslation("centre");
  const count = changesBadgeCount(props.status);
  const tab = (name: CentreTab, label: string, badge?: number) => (
    <button
      type="button"
      role="tab"
      aria-selected={props.active === name}
      className={`centre__tab${props.active === name ? " centre__tab--active" : ""}`}
      onClick={() => props.onTabChange(name)}
    >
      {label}
      {badge !== undefined && badge > 0 && <span className="centre__tab-badge">{badge}</span>}
    </button>
  );
  return (
    <div className="centre__tabs" role="tablist">
      {tab("changes", t("tabs.changes"), count)}
      {tab("log", t("tabs.log"))}
      {props.active === "log" && props.logToolbar}
    </div>
  );
}

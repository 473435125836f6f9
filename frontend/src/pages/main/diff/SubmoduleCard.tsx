import { useTranslation } from "react-i18next";
import type { SubmoduleStatus } from "../../../shared/backend/types";

const short = (hash: string | null | undefined) => (hash ? hash.slice(0, 7) : null);

/** The gitlink change: the side the row was chosen on, else what the submodule record says. */
export function gitlinkState(
  submodule: SubmoduleStatus,
  side: "staged" | "unstaged" | null,
): "staged" | "unstaged" | null {
  if (side === "staged") return "staged";
  if (side === null && submodule.stagedGitlink) return "staged";
  return submodule.unstagedGitlink ? "unstaged" : null;
}

/** What the diff panel shows for a submodule: a boundary to another repository, not a file diff. */
export function SubmoduleCard(props: { submodule: SubmoduleStatus; side: "staged" | "unstaged" | null }) {
  const { t } = useTranslation("diffPanel");
  const { t: tGit } = useTranslation("git");
  const { t: tCommon } = useTranslation("common");
  const { submodule } = props;
  const none = tCommon("generic.none");
  const gitlink = gitlinkState(submodule, props.side);
  const rows: [string, string][] = [
    [t("submodule.configuredUrl"), submodule.configuredUrl ?? none],
    [t("submodule.localUrl"), submodule.localUrl ?? none],
    [t("submodule.configuredBranch"), submodule.branch ?? none],
    [t("submodule.currentBranch"), submodule.currentBranch ?? t("submodule.detachedOrUnavailable")],
    [t("submodule.parentHeadCommit"), short(submodule.parentHeadCommit) ?? none],
    [t("submodule.indexCommit"), short(submodule.expectedCommit) ?? none],
    [t("submodule.checkedOutCommit"), short(submodule.checkedOutCommit) ?? none],
    [
      t("submodule.gitlinkState"),
      gitlink === "staged" ? t("submodule.staged") : gitlink === "unstaged" ? t("submodule.unstaged") : none,
    ],
    [t("submodule.internalChanges"), submodule.dirty ? t("submodule.internalDirty") : t("submodule.internalClean")],
  ];
  return (
    <div className="diff-panel__submodule-card">
      <span className={`submodule-pill submodule-pill--${submodule.state}`}>
        {tGit(`submoduleState.${submodule.state}`)}
      </span>
      <h3>{submodule.path}</h3>
      <p>{t("submodule.description")}</p>
      <dl>
        {rows.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

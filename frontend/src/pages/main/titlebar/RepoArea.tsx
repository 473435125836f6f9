import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useCopiedFlag } from "../../../shared/use-copied-flag";
import { icons } from "./icons";

type Disclosure = { of: "repository" | "branch"; truncated: boolean } | null;

const isCut = (element: HTMLElement | null) => element !== null && element.scrollWidth > element.clientWidth;

/** The open repository's name (a click copies its path) and the current branch. */
export function RepoArea({ repoPath, name, branch }: { repoPath: string | null; name: string; branch: string | null }) {
  const { t } = useTranslation("titlebar");
  const { copied, markCopied } = useCopiedFlag();
  const [disclosure, setDisclosure] = useState<Disclosure>(null);
  const nameRef = useRef<HTMLSpanElement>(null);
  const branchRef = useRef<HTMLSpanElement>(null);

  if (!repoPath) return <div className="titlebar__repo titlebar__repo--empty">{t("labels.noRepositoryOpen")}</div>;

  const copy = () => {
    navigator.clipboard?.writeText(repoPath).catch(() => {});
    markCopied();
  };
  const show = (of: "repository" | "branch") =>
    setDisclosure({ of, truncated: isCut(of === "repository" ? nameRef.current : branchRef.current) });
  const hide = () => setDisclosure(null);

  return (
    <div className="titlebar__repo">
      <div className="titlebar__repo-name-wrap">
        <button
          type="button"
          className="titlebar__repo-name"
          aria-label={t("actions.copyRepositoryPath")}
          onClick={copy}
          onMouseEnter={() => show("repository")}
          onMouseLeave={hide}
          onFocus={() => show("repository")}
          onBlur={hide}
        >
          <span ref={nameRef} className="titlebar__repo-name-text">
            {name}
          </span>
        </button>
        {copied && <span className="titlebar__copied">{t("labels.copied")}</span>}
        {disclosure?.of === "repository" && (
          <div
            className={`titlebar__disclosure${disclosure.truncated ? "" : " titlebar__disclosure--compact"}`}
            role="tooltip"
          >
            {disclosure.truncated && (
              <>
                <div className="titlebar__disclosure-row">
                  <span className="titlebar__disclosure-label">{t("labels.project")}</span>
                  <span>{name}</span>
                </div>
                <div className="titlebar__disclosure-row">
                  <span className="titlebar__disclosure-label">{t("labels.repositoryPath")}</span>
                  <span>{repoPath}</span>
                </div>
              </>
            )}
            <div className="titlebar__disclosure-hint">{t("labels.copyRepositoryPathHint")}</div>
          </div>
        )}
      </div>
      {branch && (
        <div
          className="titlebar__branch"
          tabIndex={0}
          onMouseEnter={() => show("branch")}
          onMouseLeave={hide}
          onFocus={() => show("branch")}
          onBlur={hide}
        >
          <span className="titlebar__icon" aria-hidden="true">
            {icons.branch}
          </span>
          <span ref={branchRef} className="titlebar__branch-name">
            {branch}
          </span>
          {disclosure?.of === "branch" && disclosure.truncated && (
            <div className="titlebar__disclosure" role="tooltip">
              <div className="titlebar__disclosure-row">
                <span className="titlebar__disclosure-label">{t("labels.branch")}</span>
                <span>{branch}</span>
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}

import { useTranslation } from "react-i18next";
import type { RepoStatus } from "../../../shared/backend/types";
import { changedPathCount } from "../model/derived";

/** Where the changes view and the commit box go; until they exist, the status's file count. */
export function CentrePlaceholder({ status, error }: { status: RepoStatus | null; error: string | null }) {
  const { t } = useTranslation("common");
  const count = changedPathCount(status);
  return (
    <div className="app__centre">
      <section className="app__changes">
        {status ? (
          t("fileCount", { count })
        ) : error ? (
          <span className="app__load-error">{error}</span>
        ) : (
          t("generic.loading")
        )}
      </section>
      <section className="app__commit-box">{status ? t("fileCount", { count }) : null}</section>
    </div>
  );
}

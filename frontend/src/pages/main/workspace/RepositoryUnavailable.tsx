import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { Unavailable } from "../model/use-repository-unavailable";

/** Stands in the centre for the files and the Log while the repository cannot be read. */
export function RepositoryUnavailable(props: {
  repoPath: string;
  unavailable: Unavailable;
  retry: () => Promise<unknown>;
}) {
  const { t } = useTranslation("projectView");
  const [retrying, setRetrying] = useState(false);
  const { unavailable } = props;
  return (
    <div className="app__unavailable" role="alert">
      <div className="app__unavailable-title">
        {unavailable.kind === "gone" ? t("repositoryUnavailable.gone") : t("repositoryUnavailable.unreadable")}
      </div>
      <div className="app__unavailable-detail">
        {unavailable.kind === "gone"
          ? t("repositoryUnavailable.goneDetail", { path: props.repoPath })
          : unavailable.message}
      </div>
      <button
        type="button"
        disabled={retrying}
        onClick={() => {
          setRetrying(true);
          void props.retry().finally(() => setRetrying(false));
        }}
      >
        {t("repositoryUnavailable.retry")}
      </button>
    </div>
  );
}

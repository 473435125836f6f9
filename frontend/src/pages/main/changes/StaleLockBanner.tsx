import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { findStaleIndexLock, removeStaleIndexLock } from "../../../shared/backend";
import { confirm } from "../../../shared/dialogs";
import { errorText } from "../../../shared/error-text";
import type { RepoStatus } from "../../../shared/backend/types";

/**
 * Git's index lock that no running process holds, looked for again with each status read; its one
 * action removes the file once the user agrees (the dialog's default is Cancel).
 */
export function StaleLockBanner(props: {
  repoPath: string | null;
  status: RepoStatus | null;
  refresh: () => Promise<unknown>;
}) {
  const { t } = useTranslation("centre");
  const { t: tCommon } = useTranslation("common");
  const [lock, setLock] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [removing, setRemoving] = useState(false);
  const { repoPath, status } = props;

  useEffect(() => {
    if (!repoPath) {
      setLock(null);
      return;
    }
    let current = true;
    findStaleIndexLock(repoPath).then(
      (found) => {
        if (current) setLock(found);
      },
      () => {
        if (current) setLock(null);
      },
    );
    return () => {
      current = false;
    };
  }, [repoPath, status]);

  if (!lock || !repoPath) return null;
  const remove = async () => {
    const agreed = await confirm(t("banners.staleLock.confirm", { path: lock }), {
      title: t("banners.staleLock.confirmTitle"),
      kind: "warning",
      okLabel: t("banners.staleLock.removeConfirmed"),
      cancelLabel: tCommon("actions.cancel"),
    });
    if (!agreed) return;
    setRemoving(true);
    setFailure(null);
    try {
      await removeStaleIndexLock(repoPath);
      setLock(null);
      await props.refresh();
    } catch (error) {
      setFailure(errorText(error));
    } finally {
      setRemoving(false);
    }
  };
  return (
    <div className="merge-banner stale-lock-banner" role="alert">
      <span className="merge-banner__text">{t("banners.staleLock.status", { path: lock })}</span>
      {failure && <span className="merge-banner__hint">{failure}</span>}
      <span className="merge-banner__buttons">
        <button type="button" disabled={removing} onClick={() => void remove()}>
          {removing ? tCommon("actions.working") : t("banners.staleLock.remove")}
        </button>
      </span>
    </div>
  );
}

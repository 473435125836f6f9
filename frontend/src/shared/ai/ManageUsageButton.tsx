import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { openUrl } from "../backend/desktop";
import type { UsageDestination } from "./plan";
import "./ai.css";

/** Opens the provider's usage page; a page that could not be opened is named next to the button. */
export function ManageUsageButton({
  destination,
  accountId,
  className,
}: {
  destination: UsageDestination | null;
  accountId: string | null;
  className?: string;
}) {
  const { t } = useTranslation("ai");
  const [failed, setFailed] = useState<string | null>(null);
  const clicks = useRef(0);
  const url = destination?.url ?? null;

  useEffect(() => {
    clicks.current += 1;
    setFailed(null);
  }, [url, accountId]);

  if (!destination) return null;
  const open = () => {
    clicks.current += 1;
    const click = clicks.current;
    setFailed(null);
    openUrl(destination.url).catch(() => {
      if (click === clicks.current) setFailed(t(destination.failureKey, { url: destination.url }));
    });
  };
  return (
    <span className={`ai-manage-usage${className ? ` ${className}` : ""}`}>
      <button type="button" className="ai-manage-usage__button" onClick={open}>
        {t("actions.manageUsage")}
      </button>
      {failed !== null && (
        <span className="ai-manage-usage__error" role="alert">
          {failed}
        </span>
      )}
    </span>
  );
}

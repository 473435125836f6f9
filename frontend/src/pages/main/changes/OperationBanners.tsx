import { useTranslation } from "react-i18next";
import type { OperationRecord } from "../model/operation-lock";
import { operationBannerText, useBannerStage } from "./operation-banner";

/**
 * The banners of a running operation at one place of the tab: the inline one from 0.5 s, and the
 * popup from 2.5 s (drawn with the banner of its placement, so it appears once).
 */
export function OperationBanners(props: {
  operation: OperationRecord | null;
  hookProgressShown: boolean;
  placement: "list" | "commit";
}) {
  const { t } = useTranslation("centre");
  const stage = useBannerStage(props.operation);
  const text = props.operation ? operationBannerText(props.operation.kind) : null;
  if (!text || text.placement !== props.placement || stage === 0 || !props.operation) return null;
  const title = t(text.titleKey);
  return (
    <>
      <div className="staging__operation-inline" role="status">
        <span className="spinner" aria-hidden="true" />
        <span className="staging__operation-title">{title}</span>
        <span className="staging__operation-message">{t(text.messageKey, { count: props.operation.count })}</span>
      </div>
      {stage === 2 && !props.hookProgressShown && (
        <div className="centre__operation-backdrop">
          <div className="centre__operation-popup" role="status">
            <span className="spinner" aria-hidden="true" />
            <span className="centre__operation-title">{title}</span>
            <span className="centre__operation-message">{t("operation.stillRunningMessage")}</span>
          </div>
        </div>
      )}
    </>
  );
}

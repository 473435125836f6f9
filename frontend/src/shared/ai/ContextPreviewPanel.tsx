import { useTranslation } from "react-i18next";
import type { AiContextPreview } from "../backend/ai-types";
import "./ai.css";
import { consentLine, destinationLine, excludedLine, excludedScopeNote, filesLine, sizeLine } from "./context-preview";

/**
 * What a run will send and to whom, inside an AI dialog. While the destination still needs consent
 * the consent line and "Allow this destination" follow; `onAllow` grants it.
 */
export function ContextPreviewPanel({
  preview,
  summarised = false,
  consentRequired,
  onAllow,
}: {
  preview: AiContextPreview;
  summarised?: boolean;
  consentRequired: boolean;
  onAllow: () => void;
}) {
  const { t } = useTranslation("ai");
  return (
    <section className="ai-preview" aria-label={t("context.title")}>
      <h3 className="ai-preview__title">{t("context.title")}</h3>
      <p className="ai-preview__destination">{destinationLine(preview)}</p>
      <p className="ai-preview__size">{sizeLine(preview, summarised)}</p>
      <details className="ai-preview__files">
        <summary>{filesLine(preview)}</summary>
        <ul>
          {preview.files.map((file) => (
            <li key={file}>{file}</li>
          ))}
        </ul>
      </details>
      {preview.excludedFiles.length > 0 && (
        <div className="ai-preview__excluded">
          <details>
            <summary>{excludedLine(preview)}</summary>
            <ul>
              {preview.excludedFiles.map((file) => (
                <li key={file}>{file}</li>
              ))}
            </ul>
          </details>
          <p className="ai-preview__scope">{excludedScopeNote()}</p>
        </div>
      )}
      {consentRequired && (
        <div className="ai-preview__consent">
          <p>{consentLine(preview)}</p>
          <button type="button" className="ai-button ai-button--primary" onClick={onAllow}>
            {t("actions.allowDestination")}
          </button>
        </div>
      )}
    </section>
  );
}

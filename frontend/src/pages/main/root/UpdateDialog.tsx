import { useRef } from "react";
import { useTranslation } from "react-i18next";
import { localDateTimeSeconds } from "../../../shared/date-text";
import { useModal } from "../../../shared/modal";
import { formatTransferSize, isBusy, progressPercent } from "./update-notice";
import type { UpdateNotice } from "./use-update-notice";
import "./update-dialog.css";

/** The offer of a newer release, and its download and installation once the user asks for it. */
export function UpdateDialog({ notice }: { notice: UpdateNotice }) {
  const { open, update } = notice.state;
  return open && update !== null ? <ShownUpdateDialog notice={notice} /> : null;
}

function ShownUpdateDialog({ notice }: { notice: UpdateNotice }) {
  const { t } = useTranslation("update");
  const { state, close: onClose } = notice;
  const { phase, update } = state;
  const busy = isBusy(state);
  const dialog = useRef<HTMLDivElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  // Opened last, it is above every other dialog: Escape reaches none of those beneath while it is shown.
  useModal(dialog, { onEscape: busy ? undefined : onClose, initialFocus: closeButton });
  if (update === null) return null;

  const version = update.version;
  const percent = progressPercent(state.downloadedBytes, state.contentLength);

  const title = {
    prompt: t("labels.promptTitle", { version }),
    downloading: t("labels.downloadingTitle", { version }),
    installing: t("labels.installingTitle", { version }),
    success: t("labels.installedTitle", { version }),
  }[phase];
  const downloadedText =
    state.contentLength !== null && state.contentLength > 0
      ? t("labels.downloadedOf", {
          downloaded: formatTransferSize(state.downloadedBytes),
          total: formatTransferSize(state.contentLength),
        })
      : t("labels.downloaded", { bytes: formatTransferSize(state.downloadedBytes) });
  const body = {
    prompt: t("labels.promptBody"),
    downloading: downloadedText,
    installing: t("labels.installingBody"),
    success: t("labels.installedBody"),
  }[phase];
  const progressLabel =
    phase === "installing" ? t("labels.installing") : percent === null ? t("labels.downloading") : `${percent}%`;

  return (
    <div
      className="update-dialog-backdrop dialog-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div
        ref={dialog}
        className="update-dialog dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-dialog-title"
        data-phase={phase}
      >
        <h2 id="update-dialog-title" className="update-dialog__title">
          {title}
        </h2>
        <p className="update-dialog__body">{body}</p>
        {state.errorMessage !== null && (
          <p className="update-dialog__error" role="alert">
            {state.errorMessage}
          </p>
        )}
        {phase === "prompt" && (update.date !== null || update.body !== null) && (
          <div className="update-dialog__release">
            {update.date !== null && (
              <div className="update-dialog__published">
                {t("labels.published", { date: localDateTimeSeconds(update.date) })}
              </div>
            )}
            {update.body !== null && <pre className="update-dialog__notes">{update.body}</pre>}
          </div>
        )}
        {busy && (
          <div className="update-dialog__progress">
            <div
              className={`update-dialog__bar${percent === null ? " update-dialog__bar--moving" : ""}`}
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent ?? undefined}
            >
              <div className="update-dialog__fill" style={percent === null ? undefined : { width: `${percent}%` }} />
            </div>
            <span className="update-dialog__progress-label">{progressLabel}</span>
          </div>
        )}
        {phase === "prompt" && (
          <>
            <label className="update-dialog__dont-show">
              <input
                type="checkbox"
                checked={state.dontShowAgain}
                onChange={(event) => notice.setDontShowAgain(event.target.checked)}
              />
              {t("labels.dontShowAgain")}
            </label>
            <div className="dialog__buttons">
              <button ref={closeButton} type="button" onClick={onClose}>
                {t("actions.close")}
              </button>
              <button type="button" onClick={notice.remindLater}>
                {t("actions.later")}
              </button>
              <button type="button" className="update-dialog__primary" onClick={() => void notice.updateNow()}>
                {t("actions.updateNow")}
              </button>
            </div>
          </>
        )}
        {phase === "success" && (
          <div className="dialog__buttons">
            <button type="button" className="update-dialog__primary" onClick={onClose}>
              {t("actions.close")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

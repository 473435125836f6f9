import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { SubmoduleRemotePreview } from "../../../shared/backend/types";
import { useModal } from "../../../shared/modal";
import type { SubmoduleFeedback } from "../actions/submodule-controller";
import { SubmoduleFeedbackLine } from "./SubmoduleFeedbackLine";

const short = (hash: string | null) => (hash ? hash.slice(0, 7) : "-");

/** The remote commit a submodule would move to, shown before it is checked out. */
export function SubmoduleUpdateDialog(props: {
  preview: SubmoduleRemotePreview;
  busy: boolean;
  recursive: boolean;
  feedback: SubmoduleFeedback | undefined;
  onRecursiveChange(recursive: boolean): void;
  onApply(path: string, recursive: boolean): void;
  onClose(): void;
}) {
  const { t } = useTranslation("centre");
  const { preview, busy } = props;
  const dialog = useRef<HTMLDivElement>(null);
  const [diagnosticShown, setDiagnosticShown] = useState(false);
  // The dialog itself takes the focus; Escape closes it unless the update is running.
  useModal(dialog, { onEscape: busy ? undefined : props.onClose, initialFocus: dialog });

  return (
    <div className="dialog-backdrop">
      <div
        className="dialog submodule-update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="submodule-update-title"
        tabIndex={-1}
        ref={dialog}
      >
        <h2 id="submodule-update-title">{t("staging.remotePreviewTitle")}</h2>
        <p>{t("staging.remotePreviewDescription", { path: preview.path })}</p>
        <dl className="submodule-update-dialog__facts">
          <div>
            <dt>{t("staging.remote")}</dt>
            <dd>{preview.remote}</dd>
          </div>
          <div>
            <dt>{t("staging.branch")}</dt>
            <dd>{preview.branch}</dd>
          </div>
          <div>
            <dt>{t("staging.currentCommit")}</dt>
            <dd>{short(preview.currentCommit)}</dd>
          </div>
          <div>
            <dt>{t("staging.targetCommit")}</dt>
            <dd>{short(preview.targetCommit)}</dd>
          </div>
        </dl>
        {preview.alreadyCheckedOut ? (
          <p className="dialog__note">{t("staging.alreadyAtRemoteCommit")}</p>
        ) : preview.willDetachHead ? (
          <p className="dialog__note">{t("staging.remoteUpdateDetaches")}</p>
        ) : null}
        <label className="dialog__field">
          <input
            type="checkbox"
            checked={props.recursive}
            disabled={busy}
            onChange={(event) => props.onRecursiveChange(event.target.checked)}
          />
          {t("staging.includeNested")}
        </label>
        <p className="dialog__note">{t("staging.remoteNestedFollowsRecorded")}</p>
        {props.feedback && (
          <SubmoduleFeedbackLine
            feedback={props.feedback}
            diagnosticShown={diagnosticShown}
            onToggleDiagnostic={() => setDiagnosticShown((shown) => !shown)}
          />
        )}
        <div className="dialog__buttons">
          <button type="button" disabled={busy} onClick={props.onClose}>
            {t("common:actions.cancel")}
          </button>
          <button
            type="button"
            className="dialog__primary"
            disabled={busy}
            onClick={() => props.onApply(preview.path, props.recursive)}
          >
            {busy && <span className="spinner" aria-hidden="true" />}
            {busy ? t("staging.submoduleAction.applyRemote") : t("staging.applyRemoteUpdate")}
          </button>
        </div>
      </div>
    </div>
  );
}

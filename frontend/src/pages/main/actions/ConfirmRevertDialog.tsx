import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "../../../shared/DialogFrame";
import { fileName } from "./feedback";

/**
 * Asks before changes are thrown away; only a single file offers "Don't ask again". The focus starts
 * on Cancel, so Enter alone never discards.
 */
export function ConfirmRevertDialog(props: {
  paths: readonly string[];
  onConfirm(dontAskAgain: boolean): void;
  onCancel(): void;
}) {
  const { t } = useTranslation("centre");
  const { t: tCommon } = useTranslation("common");
  const [dontAsk, setDontAsk] = useState(false);
  const { onCancel } = props;
  const single = props.paths.length === 1;
  return (
    <DialogFrame
      className="confirm-revert-dialog"
      titleId="confirm-revert-title"
      title={t("confirmRevert.title")}
      onCancel={onCancel}
    >
      <p>{t("confirmRevert.message", { count: props.paths.length, file: fileName(props.paths[0] ?? "") })}</p>
      {single && (
        <label>
          <input type="checkbox" checked={dontAsk} onChange={(event) => setDontAsk(event.target.checked)} />
          {t("confirmRevert.dontAsk")}
        </label>
      )}
      <div className="dialog__buttons">
        <button type="button" onClick={onCancel} autoFocus>
          {tCommon("actions.cancel")}
        </button>
        <button type="button" className="dialog__danger" onClick={() => props.onConfirm(single && dontAsk)}>
          {t("confirmRevert.revert")}
        </button>
      </div>
    </DialogFrame>
  );
}

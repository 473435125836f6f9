import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { fileName } from "./feedback";

/** Asks before changes are thrown away; only a single file offers "Don't ask again". */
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
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onCancel]);
  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onCancel()}>
      <div
        className="dialog confirm-revert-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="confirm-revert-title"
      >
        <h2 id="confirm-revert-title">{t("confirmRevert.title")}</h2>
        <p>{t("confirmRevert.message", { count: props.paths.length, file: fileName(props.paths[0] ?? "") })}</p>
        {single && (
          <label>
            <input type="checkbox" checked={dontAsk} onChange={(event) => setDontAsk(event.target.checked)} />
            {t("confirmRevert.dontAsk")}
          </label>
        )}
        <div className="dialog__buttons">
          <button type="button" onClick={onCancel}>
            {tCommon("actions.cancel")}
          </button>
          <button type="button" className="dialog__danger" onClick={() => props.onConfirm(single && dontAsk)}>
            {t("confirmRevert.revert")}
          </button>
        </div>
      </div>
    </div>
  );
}

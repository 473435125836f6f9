import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "../../../shared/DialogFrame";
import type { MergeStrategy } from "./sequencer-actions";
import "./merge-dialog.css";

const STRATEGIES: { value: MergeStrategy; label: string; description: string }[] = [
  { value: "default", label: "default", description: "defaultDescription" },
  { value: "noFf", label: "noFastForward", description: "noFastForwardDescription" },
  { value: "ffOnly", label: "fastForwardOnly", description: "fastForwardOnlyDescription" },
];

/** Chooses how a branch is merged into the current one. */
export function MergeDialog(props: {
  source: string;
  target: string | null;
  onConfirm(strategy: MergeStrategy): void;
  onCancel(): void;
}) {
  const { t } = useTranslation("sidebar");
  const [strategy, setStrategy] = useState<MergeStrategy>("default");
  return (
    <DialogFrame
      className="merge-dialog"
      titleId="merge-dialog-title"
      title={t("mergeDialog.title")}
      onCancel={props.onCancel}
    >
      <div
        onKeyDown={(event) => {
          if (event.key === "Enter" && !(event.target instanceof HTMLButtonElement)) {
            event.preventDefault();
            props.onConfirm(strategy);
          }
        }}
      >
        <p className="merge-dialog__summary">
          {t("mergeDialog.merge")} <strong>{props.source}</strong> {t("mergeDialog.into")}{" "}
          <strong>{props.target ?? t("projectView:labels.currentBranch")}</strong>
        </p>
        <fieldset className="merge-dialog__strategy">
          <legend>{t("mergeDialog.strategy")}</legend>
          {STRATEGIES.map((choice, index) => (
            <label key={choice.value} className="merge-dialog__choice">
              <input
                type="radio"
                name="merge-strategy"
                value={choice.value}
                checked={strategy === choice.value}
                autoFocus={index === 0}
                onChange={() => setStrategy(choice.value)}
              />
              <span className="merge-dialog__choice-text">
                <span className="merge-dialog__label">{t(`mergeDialog.${choice.label}`)}</span>
                <span className="dialog__note">{t(`mergeDialog.${choice.description}`)}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <div className="dialog__buttons">
          <button type="button" onClick={props.onCancel}>
            {t("common:actions.cancel")}
          </button>
          <button type="button" className="dialog__primary" onClick={() => props.onConfirm(strategy)}>
            {t("mergeDialog.merge")}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}

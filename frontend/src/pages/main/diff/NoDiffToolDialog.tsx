import { Fragment, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useModal } from "../../../shared/modal";

export function suggestedDiffTools(desktop: string): string[] {
  if (desktop === "gnome" || desktop === "kde") return ["Meld", "VS Code", "Kompare"];
  if (desktop === "windows") return ["Meld", "VS Code", "WinMerge"];
  return ["Meld", "VS Code"];
}

/** Says once per page load that no external diff tool is configured. */
export function NoDiffToolDialog(props: {
  desktop: string;
  onDismiss(suppress: boolean): void;
  onOpenSettings(): void;
}) {
  const { t } = useTranslation("diffPanel");
  const [suppress, setSuppress] = useState(false);
  const { onDismiss } = props;
  const dialog = useRef<HTMLDivElement>(null);
  const gotIt = useRef<HTMLButtonElement>(null);
  useModal(dialog, { onEscape: () => onDismiss(false), initialFocus: gotIt });
  const tools = suggestedDiffTools(props.desktop);
  return (
    <div
      className="no-diff-tool-backdrop dialog-backdrop"
      onClick={(event) => event.target === event.currentTarget && onDismiss(false)}
    >
      <div
        ref={dialog}
        className="no-diff-tool-dialog dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="no-diff-tool-title"
      >
        <h2 id="no-diff-tool-title">{t("warning.title")}</h2>
        <p>
          {t("warning.bodyPrefix")}
          {tools.map((tool, index) => (
            <Fragment key={tool}>
              {index > 0 && (index === tools.length - 1 ? t("warning.or") : t("warning.separator"))}
              <strong>{tool}</strong>
            </Fragment>
          ))}
          {t("warning.bodySuffix")}
        </p>
        <label>
          <input type="checkbox" checked={suppress} onChange={(event) => setSuppress(event.target.checked)} />
          {t("warning.dontShowAgain")}
        </label>
        <div className="dialog__buttons">
          <button
            type="button"
            onClick={() => {
              onDismiss(suppress);
              props.onOpenSettings();
            }}
          >
            {t("warning.openSettings")}
          </button>
          <button ref={gotIt} type="button" onClick={() => onDismiss(suppress)}>
            {t("warning.gotIt")}
          </button>
        </div>
      </div>
    </div>
  );
}

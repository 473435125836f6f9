import { useEffect, useRef, useState } from "react";
import { useModal } from "../../../shared/modal";
import { useTranslation } from "react-i18next";
import type { HookRejection } from "../model/hook-decision";
import { HookOutput } from "./HookProgressBanner";

const bypassOperations = new Set(["commit", "merge", "pull", "push"]);

/** Asks, after a hook refused an operation, whether to stop or run it again without hooks. */
export function HookRejectionDialog(props: {
  rejection: HookRejection;
  expanded: boolean;
  onClose(): void;
  onBypass(): void;
}) {
  const { t } = useTranslation("centre");
  const { rejection } = props;
  const close = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  const [expanded, setExpanded] = useState(props.expanded);
  // Escape stops, as Close does: the refused operation is not run again.
  useModal(dialog, { onEscape: props.onClose, initialFocus: close });
  useEffect(() => setExpanded(props.expanded), [props.expanded]);
  const bypass = rejection.bypassSupported && bypassOperations.has(rejection.operation);
  const output = rejection.output ?? "";
  return (
    <div className="dialog-backdrop">
      <div
        ref={dialog}
        className="dialog commit-hook-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="commit-hook-dialog-title"
      >
        <h2 id="commit-hook-dialog-title">
          {t("gitHooks.failedTitle", { operation: t(`gitHooks.operations.${rejection.operation}`) })}
        </h2>
        <p>
          {t("gitHooks.failedDescription", {
            hook: rejection.hookName,
            exitStatus: rejection.exitStatus ?? t("gitHooks.unknownExitStatus"),
          })}
        </p>
        {bypass && <p className="commit-hook-dialog__warning">{t(`gitHooks.bypassWarning.${rejection.operation}`)}</p>}
        {output !== "" && (
          <button type="button" onClick={() => setExpanded((open) => !open)}>
            {t(expanded ? "gitHooks.hideOutput" : "gitHooks.viewOutput")}
          </button>
        )}
        {expanded && output !== "" && <HookOutput output={output} truncated={rejection.outputTruncated} />}
        <div className="dialog__buttons">
          <button ref={close} type="button" onClick={props.onClose}>
            {t("gitHooks.close")}
          </button>
          {bypass && (
            <button type="button" onClick={props.onBypass}>
              {t(`gitHooks.bypassAction.${rejection.operation}`)}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

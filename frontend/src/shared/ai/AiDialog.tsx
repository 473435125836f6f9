import { useId, useRef, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import { useModal } from "../modal";
import "./ai.css";

/**
 * The frame of the AI dialogs: a modal over the whole window with a header (title, subtitle and
 * the close button, which takes the focus), scrolling content, and a footer with the status on the
 * left and the buttons on the right. It is drawn at the end of the document, above every other
 * layer of the window, wherever the component that opens it sits. Escape does not close it: a run or an applied change would be
 * left behind unseen.
 */
export function AiDialog({
  className,
  title,
  subtitle,
  onClose,
  closeDisabled = false,
  status,
  error = null,
  buttons,
  children,
}: {
  /** The dialog's own modifier, for example "ai-dialog--commit". */
  className: string;
  title: string;
  subtitle?: string;
  onClose: () => void;
  closeDisabled?: boolean;
  status?: ReactNode;
  /** The dialog's last failure, shown as an alert below the content. */
  error?: string | null;
  buttons: ReactNode;
  children: ReactNode;
}) {
  const { t } = useTranslation("ai");
  const titleId = useId();
  const close = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  // No onEscape: the key is kept from the window beneath and closes nothing.
  useModal(dialog, { initialFocus: close });
  return createPortal(
    <div className="ai-dialog-backdrop">
      <div ref={dialog} className={`ai-dialog ${className}`} role="dialog" aria-modal="true" aria-labelledby={titleId}>
        <header className="ai-dialog__header">
          <div className="ai-dialog__heading">
            <h2 id={titleId} className="ai-dialog__title">
              {title}
            </h2>
            {subtitle && <p className="ai-dialog__subtitle">{subtitle}</p>}
          </div>
          <button
            ref={close}
            type="button"
            className="ai-dialog__close"
            aria-label={t("actions.closeProposal")}
            title={t("actions.closeProposal")}
            disabled={closeDisabled}
            onClick={onClose}
          >
            ×
          </button>
        </header>
        <div className="ai-dialog__content">
          {children}
          {error !== null && (
            <p className="ai-dialog__error" role="alert">
              {error}
            </p>
          )}
        </div>
        <footer className="ai-dialog__footer">
          <div className="ai-dialog__status">{status}</div>
          <div className="ai-dialog__buttons">{buttons}</div>
        </footer>
      </div>
    </div>,
    document.body,
  );
}

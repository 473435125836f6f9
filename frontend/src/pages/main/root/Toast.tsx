import { createPortal } from "react-dom";
import { useTranslation } from "react-i18next";
import type { ToastState } from "./toast";

/**
 * The toast, in the slot the workspace keeps for it at the foot of the diff pane, where it takes
 * room of its own and covers no control; without an open repository, fixed at the window's foot.
 */
export function Toast({
  toast,
  onDismiss,
  slot = null,
}: {
  toast: ToastState;
  onDismiss: () => void;
  slot?: HTMLElement | null;
}) {
  const { t } = useTranslation("common");
  const classes = ["toast", `toast--${toast.type}`];
  if (toast.visible) classes.push("toast--visible");
  if (slot) classes.push("toast--in-slot");
  const element = (
    <div className={classes.join(" ")} role={toast.type === "error" ? "alert" : "status"} aria-hidden={!toast.visible}>
      {toast.type === "success" && (
        <span className="toast__icon" aria-hidden="true">
          ✓
        </span>
      )}
      <span className="toast__message">{toast.message}</span>
      {toast.persistent && toast.visible && (
        <button type="button" className="toast__dismiss" onClick={onDismiss}>
          {t("actions.dismiss")}
        </button>
      )}
    </div>
  );
  return slot ? createPortal(element, slot) : element;
}

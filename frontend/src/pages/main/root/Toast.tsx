import { useTranslation } from "react-i18next";
import type { ToastState } from "./toast";

export function Toast({ toast, onDismiss }: { toast: ToastState; onDismiss: () => void }) {
  const { t } = useTranslation("common");
  const classes = ["toast", `toast--${toast.type}`];
  if (toast.visible) classes.push("toast--visible");
  return (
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
}

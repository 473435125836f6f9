import { useCallback, useReducer, useRef } from "react";
import { useTranslation } from "react-i18next";
import { checkForAppUpdate, downloadAndInstallAppUpdate, getAppUpdateChannel } from "../../../shared/backend/updates";
import { errorText } from "../../../shared/error-text";
import {
  closedUpdateDialog,
  isBusy,
  isDismissed,
  storeDismissed,
  updateDialogReducer,
  type UpdateDialogState,
  type UpdateOffer,
} from "./update-notice";

export interface UpdateNotice {
  state: UpdateDialogState;
  /** The silent check at start: shows an offer the user has not dismissed, and nothing else. */
  launchCheck(): Promise<void>;
  /** Shows an offer found elsewhere, dismissed or not. */
  show(update: UpdateOffer): void;
  setDontShowAgain(checked: boolean): void;
  updateNow(): Promise<void>;
  close(): void;
  remindLater(): void;
}

export function useUpdateNotice(): UpdateNotice {
  const { t } = useTranslation("update");
  const [state, dispatch] = useReducer(updateDialogReducer, closedUpdateDialog);
  const stateRef = useRef(state);
  stateRef.current = state;
  // A second click before the dialog re-renders must not start a second installation.
  const running = useRef(false);

  const show = useCallback((update: UpdateOffer) => dispatch({ type: "show", update }), []);

  const launchCheck = useCallback(async () => {
    try {
      // A system-managed installation is updated by the system's packages, not from the feed.
      if ((await getAppUpdateChannel()) === "SystemManaged") return;
      const found = await checkForAppUpdate();
      if (!found || isDismissed(found.version)) return;
      show({ ...found, source: "selfManaged" });
    } catch {
      // The check at start never interrupts the user.
    }
  }, [show]);

  const updateNow = useCallback(async () => {
    const { update } = stateRef.current;
    if (!update || running.current || isBusy(stateRef.current)) return;
    running.current = true;
    dispatch({ type: "start" });
    try {
      await downloadAndInstallAppUpdate((event) => dispatch({ type: "download", event }), update.version);
      dispatch({ type: "succeeded" });
    } catch (failure) {
      const message = errorText(failure) || t("labels.unknownError");
      dispatch({ type: "failed", message: t("status.failed", { message }) });
    } finally {
      running.current = false;
    }
  }, [t]);

  const close = useCallback(() => {
    const current = stateRef.current;
    if (current.dontShowAgain && current.update) storeDismissed(current.update.version);
    dispatch({ type: "close" });
  }, []);

  const remindLater = useCallback(() => dispatch({ type: "close" }), []);

  const setDontShowAgain = useCallback((checked: boolean) => dispatch({ type: "dontShowAgain", checked }), []);

  return { state, launchCheck, show, setDontShowAgain, updateNow, close, remindLater };
}

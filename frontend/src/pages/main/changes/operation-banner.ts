import { useEffect, useState } from "react";
import type { OperationRecord } from "../model/operation-lock";

/** What the centre says while a mutating operation holds the lock. */

export interface OperationBannerText {
  /** Keys in "centre"; the message takes the lock's count. */
  titleKey: string;
  messageKey: string;
  /** Staging banners sit above the list, commit banners between the list and the commit box. */
  placement: "list" | "commit";
}

export function operationBannerText(kind: OperationRecord["kind"]): OperationBannerText | null {
  switch (kind) {
    case "stage":
      return { titleKey: "operation.stageTitle", messageKey: "operation.stageMessage", placement: "list" };
    case "stageAll":
      return { titleKey: "operation.stageAllTitle", messageKey: "operation.stageAllMessage", placement: "list" };
    case "unstage":
      return { titleKey: "operation.unstageTitle", messageKey: "operation.unstageMessage", placement: "list" };
    case "unstageAll":
      return { titleKey: "operation.unstageAllTitle", messageKey: "operation.unstageAllMessage", placement: "list" };
    case "commit":
      return { titleKey: "operation.commitTitle", messageKey: "operation.commitMessage", placement: "commit" };
    case "commitAndPush":
      return {
        titleKey: "operation.commitAndPushTitle",
        messageKey: "operation.commitAndPushMessage",
        placement: "commit",
      };
    default:
      return null;
  }
}

export const INLINE_BANNER_DELAY_MS = 500;
export const POPUP_DELAY_MS = 2_500;

export const isStagingKind = (kind: OperationRecord["kind"] | undefined) =>
  kind === "stage" || kind === "stageAll" || kind === "unstage" || kind === "unstageAll";

/** 0 before the inline banner is due, 1 while only it shows, 2 once the popup is due too. */
export function bannerStage(startedAt: number, now: number): 0 | 1 | 2 {
  const elapsed = now - startedAt;
  if (elapsed >= POPUP_DELAY_MS) return 2;
  return elapsed >= INLINE_BANNER_DELAY_MS ? 1 : 0;
}

/** The stage of the banners for the held lock, moved on by two timers from its start. */
export function useBannerStage(operation: OperationRecord | null): 0 | 1 | 2 {
  const [stage, setStage] = useState<0 | 1 | 2>(0);
  const id = operation?.id;
  const startedAt = operation?.startedAt;
  useEffect(() => {
    if (id === undefined || startedAt === undefined) {
      setStage(0);
      return;
    }
    const update = () => setStage(bannerStage(startedAt, Date.now()));
    update();
    const timers = [INLINE_BANNER_DELAY_MS, POPUP_DELAY_MS].map((delay) =>
      setTimeout(update, Math.max(0, startedAt + delay - Date.now())),
    );
    return () => timers.forEach(clearTimeout);
  }, [id, startedAt]);
  return id === undefined ? 0 : stage;
}

import i18n from "../../../shared/i18n";
import {
  IDLE_BUSY_STATE,
  OperationLock,
  runLocked,
  type OperationKind,
  type OperationRecord,
} from "../model/operation-lock";
import type { ActionFeedback } from "./feedback";

const idle = IDLE_BUSY_STATE;

/** Real texts and lock, with the toasts, log entries and lock kinds written down. */
export function recordingFeedback() {
  const toasts: [string, string][] = [];
  const entries: { level: string; message: string; backend: string; details: string | null }[] = [];
  const locks: [OperationKind, number][] = [];
  const lock = new OperationLock();
  const fixed = i18n.getFixedT("en", "projectView");
  const feedback: ActionFeedback = {
    showToast: (message, type) => toasts.push([message, type]),
    log: (level, message, backend, details) => entries.push({ level, message, backend, details: details ?? null }),
    t: (key, options) => fixed(key, options),
  };
  const withOperation = <T>(kind: OperationKind, count: number, body: (record: OperationRecord) => Promise<T>) => {
    locks.push([kind, count]);
    return runLocked(lock, kind, count, idle, body);
  };
  return { feedback, toasts, entries, locks, lock, withOperation };
}

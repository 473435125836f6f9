// The update dialog's state and the rules it follows: which offers the launch check keeps quiet
// about, how the download's events move it on, and how sizes and progress read.
import type { AvailableUpdate, UpdateDownloadEvent } from "../../../shared/backend/app-types";
import { storageKeys } from "../../../shared/stored-preferences";
import { readStorage, writeStorage } from "../../../shared/storage";

export type UpdateOffer = AvailableUpdate & { source: "selfManaged" };

export type UpdatePhase = "prompt" | "downloading" | "installing" | "success";

export interface UpdateDialogState {
  open: boolean;
  update: UpdateOffer | null;
  phase: UpdatePhase;
  errorMessage: string | null;
  dontShowAgain: boolean;
  downloadedBytes: number;
  contentLength: number | null;
}

export const closedUpdateDialog: UpdateDialogState = {
  open: false,
  update: null,
  phase: "prompt",
  errorMessage: null,
  dontShowAgain: false,
  downloadedBytes: 0,
  contentLength: null,
};

export type UpdateDialogAction =
  | { type: "show"; update: UpdateOffer }
  | { type: "dontShowAgain"; checked: boolean }
  | { type: "start" }
  | { type: "download"; event: UpdateDownloadEvent }
  | { type: "succeeded" }
  | { type: "failed"; message: string }
  | { type: "close" };

/** Whether the dialog is downloading or installing: nothing may close it or replace its offer then. */
export const isBusy = (state: UpdateDialogState) => state.phase === "downloading" || state.phase === "installing";

export function updateDialogReducer(state: UpdateDialogState, action: UpdateDialogAction): UpdateDialogState {
  switch (action.type) {
    case "show":
      // An offer that arrives while one is being installed would be installed under the wrong name.
      if (isBusy(state)) return state;
      return { ...closedUpdateDialog, open: true, update: action.update };
    case "dontShowAgain":
      return { ...state, dontShowAgain: action.checked };
    case "start":
      return { ...state, phase: "downloading", errorMessage: null, downloadedBytes: 0, contentLength: null };
    case "download":
      return applyDownloadEvent(state, action.event);
    case "succeeded":
      return { ...state, phase: "success" };
    case "failed":
      return { ...state, phase: "prompt", errorMessage: action.message };
    case "close":
      return closedUpdateDialog;
  }
}

function applyDownloadEvent(state: UpdateDialogState, event: UpdateDownloadEvent): UpdateDialogState {
  switch (event.event) {
    case "Started": {
      const length = event.data.contentLength;
      return {
        ...state,
        phase: "downloading",
        downloadedBytes: 0,
        contentLength: typeof length === "number" ? length : null,
      };
    }
    case "Progress":
      return { ...state, downloadedBytes: state.downloadedBytes + event.data.chunkLength };
    case "Finished":
      return {
        ...state,
        phase: "installing",
        downloadedBytes: state.contentLength ?? state.downloadedBytes,
      };
  }
}

/** What the store holds for a version the user chose not to see again. */
export const dismissedValue = (version: string) => `self-managed:${version}`;

/** Whether the user chose not to be told of `version` again (the bare version counts too). */
export function isDismissed(version: string): boolean {
  const stored = readStorage(storageKeys.dismissedUpdateVersion);
  return stored === dismissedValue(version) || stored === version;
}

export function storeDismissed(version: string): void {
  writeStorage(storageKeys.dismissedUpdateVersion, dismissedValue(version));
}

/** The payload of "update-available" as an offer, or null when it is not one. */
export function offerFromPayload(payload: unknown): UpdateOffer | null {
  if (typeof payload !== "object" || payload === null) return null;
  const offer = payload as Partial<AvailableUpdate> & { source?: unknown };
  if (typeof offer.version !== "string" || offer.source !== "selfManaged") return null;
  return {
    currentVersion: typeof offer.currentVersion === "string" ? offer.currentVersion : "",
    version: offer.version,
    date: typeof offer.date === "number" && Number.isFinite(offer.date) ? offer.date : null,
    body: typeof offer.body === "string" ? offer.body : null,
    source: "selfManaged",
  };
}

/** The bar's filling in whole percent, or null while the length is unknown. */
export function progressPercent(downloaded: number, length: number | null): number | null {
  if (length === null || !(length > 0)) return null;
  return Math.min(100, Math.max(0, Math.round((downloaded / length) * 100)));
}

const sizeUnits = ["B", "KB", "MB", "GB"] as const;

/** A byte count for the progress text: one decimal below 10 of a unit above bytes, else none. */
export function formatTransferSize(bytes: number): string {
  if (!(bytes > 0)) return "0 B";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < sizeUnits.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const digits = value < 10 && unit > 0 ? 1 : 0;
  return `${value.toFixed(digits)} ${sizeUnits[unit]}`;
}

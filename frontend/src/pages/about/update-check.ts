import { checkForAppUpdate, checkMicrosoftStoreUpdate, getAppUpdateChannel } from "../../shared/backend/updates";
import type { AppUpdateChannel, AvailableUpdate } from "../../shared/backend/app-types";
import { errorText } from "../../shared/error-text";

export type UpdateChannel = AppUpdateChannel;

export type TaggedUpdate = AvailableUpdate & { source: "selfManaged" | "microsoftStore" };

export type UpdateCheckOutcome =
  { kind: "latest"; store: boolean } | { kind: "update"; update: TaggedUpdate } | { kind: "failed"; message: string };

/** One update check through the channel's own source. */
export async function checkForUpdate(knownChannel: UpdateChannel | null): Promise<UpdateCheckOutcome> {
  try {
    const channel = knownChannel ?? (await getAppUpdateChannel());
    const store = channel === "MicrosoftStore";
    const found = await (store ? checkMicrosoftStoreUpdate() : checkForAppUpdate());
    if (!found) return { kind: "latest", store };
    return { kind: "update", update: { ...found, source: store ? "microsoftStore" : "selfManaged" } };
  } catch (failure) {
    return { kind: "failed", message: errorText(failure) };
  }
}

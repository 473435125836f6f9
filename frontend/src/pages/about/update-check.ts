import { invoke } from "../../shell";
import type { AvailableUpdate } from "../../shared/backend/app-types";
import { errorText } from "../../shared/error-text";

export type UpdateChannel = "SelfManaged" | "MicrosoftStore" | "SystemManaged";

export type TaggedUpdate = AvailableUpdate & { source: "selfManaged" | "microsoftStore" };

export type UpdateCheckOutcome =
  { kind: "latest"; store: boolean } | { kind: "update"; update: TaggedUpdate } | { kind: "failed"; message: string };

/** One update check through the channel's own source. */
export async function checkForUpdate(knownChannel: UpdateChannel | null): Promise<UpdateCheckOutcome> {
  try {
    const channel = knownChannel ?? (await invoke<UpdateChannel>("get_app_update_channel"));
    const store = channel === "MicrosoftStore";
    const found = await invoke<AvailableUpdate | null>(store ? "check_microsoft_store_update" : "check_for_app_update");
    if (!found) return { kind: "latest", store };
    return { kind: "update", update: { ...found, source: store ? "microsoftStore" : "selfManaged" } };
  } catch (failure) {
    return { kind: "failed", message: errorText(failure) };
  }
}

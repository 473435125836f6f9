// The program's version and its updates.
import { Channel, invoke } from "../../shell";
import type { AppUpdateChannel, AvailableUpdate, UpdateDownloadEvent } from "./app-types";

export const getBuildVersion = () => invoke<string>("get_build_version");

/** The build's abbreviated source revision. */
export const getCommitHash = () => invoke<string>("get_commit_hash");

export const getAppUpdateChannel = () => invoke<AppUpdateChannel>("get_app_update_channel");

/** The newer version the feed offers, or null. */
export const checkForAppUpdate = () => invoke<AvailableUpdate | null>("check_for_app_update");

export const checkMicrosoftStoreUpdate = () => invoke<AvailableUpdate | null>("check_microsoft_store_update");

export const openMicrosoftStoreUpdatePage = () => invoke<void>("open_microsoft_store_update_page");

/**
 * Downloads and installs the offered update, passing each download event to `onEvent`. With an
 * expected version the back end refuses to install any other.
 */
export function downloadAndInstallAppUpdate(onEvent: (event: UpdateDownloadEvent) => void, expectedVersion?: string) {
  const channel = new Channel<UpdateDownloadEvent>(onEvent);
  return invoke<void>(
    "download_and_install_app_update",
    expectedVersion === undefined ? { onEvent: channel } : { expectedVersion, onEvent: channel },
  );
}

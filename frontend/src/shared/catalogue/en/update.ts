import type { CatalogueTree } from "../tree";

export const update = {
  actions: {
    close: "Close",
    later: "Remind me later",
    openMicrosoftStore: "Open Microsoft Store",
    updateNow: "Update now",
  },
  errors: {
    microsoftStoreOpenFailed: "Could not open the Microsoft Store: {{message}}",
  },
  labels: {
    dontShowAgain: "Don't show this update again",
    downloaded: "{{bytes}} downloaded",
    downloadedOf: "{{downloaded}} of {{total}} downloaded",
    downloading: "Downloading...",
    downloadingTitle: "Downloading update {{version}}",
    installing: "Installing...",
    installingBody: "Download complete. Pelmor is applying the update now.",
    installingTitle: "Installing update {{version}}",
    installedBody: "Restart Pelmor to finish applying the update.",
    installedTitle: "Update {{version}} installed",
    published: "Published {{date}}",
    promptBody: "A newer Pelmor release is ready to download.",
    promptTitle: "Update {{version}} is available",
    storeFailedBody:
      "The Microsoft Store could not be opened. Open it yourself and look for Pelmor under Downloads and updates.",
    storeFailedTitle: "Could not open the Microsoft Store",
    storeMandatory: "This update is required.",
    storeOpenedBody: "Finish the update in the Microsoft Store, then restart Pelmor.",
    storeOpenedTitle: "Microsoft Store opened",
    storePromptBody: "Pelmor {{version}} is available in the Microsoft Store.",
    storePromptTitle: "Update {{version}} is available",
    unknownError: "Unknown error",
  },
  status: {
    checkFailed: "Could not check for updates: {{message}}",
    failed: "Update failed: {{message}}",
    installed: "Update installed. Restart Pelmor to finish applying it.",
    latest: "You are running the latest version.",
    latestMicrosoftStore: "The Microsoft Store has no newer version.",
    managed: "Updates are managed by your system's package manager.",
    storeFailed: "Could not open the Microsoft Store.",
    storeOpened: "The Microsoft Store was opened to install the update.",
    storeUpdateAvailable: "An update is available in the Microsoft Store.",
    updateAvailable: "Update {{version}} is available",
  },
} satisfies CatalogueTree;

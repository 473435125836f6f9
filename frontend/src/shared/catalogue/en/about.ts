import type { CatalogueTree } from "../tree";

export const about = {
  actions: {
    checking: "Checking…",
    checkForUpdates: "Check for updates",
    viewAttributions: "Third-party attributions",
  },
  links: {
    github: "Source repository",
    website: "Website",
  },
  status: {
    latest: "You are running the latest version.",
    latestMicrosoftStore: "The Microsoft Store has no newer version.",
    checkFailed: "Could not check for updates: {{message}}",
    managed: "Updates are managed by your system's package manager.",
  },
  version: "Version {{version}}",
} satisfies CatalogueTree;

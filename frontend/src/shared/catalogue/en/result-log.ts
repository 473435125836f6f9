import type { CatalogueTree } from "../tree";

export const resultLog = {
  actions: {
    clear: "Clear",
  },
  filters: {
    all: "All",
    error: "Errors",
    info: "Info",
    success: "Success",
  },
  labels: {
    consoleView: "Console view",
    details: "Details",
    empty: "No results yet.",
    title: "Result Log",
  },
} satisfies CatalogueTree;

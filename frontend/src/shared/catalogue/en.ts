/** The English text catalogue, one tree of strings per namespace. */
export const en = {
  about: {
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
  },
  ai: {},
  app: {
    log: {
      resultLogWindowFailed: "Could not open the result log window: {{message}}",
    },
  },
  centre: {},
  clone: {},
  common: {
    actions: {
      apply: "Apply",
      cancel: "Cancel",
      clear: "Clear",
      clone: "Clone",
      close: "Close",
      delete: "Delete",
      dismiss: "Dismiss",
      drop: "Drop",
      fetch: "Fetch",
      init: "Init",
      initialise: "Initialise",
      moreOptions: "More options",
      new: "New",
      notNow: "Not now",
      open: "Open",
      pull: "Pull",
      push: "Push",
      remove: "Remove",
      save: "Save",
      sync: "Sync",
      update: "Update",
      working: "Working…",
    },
    generic: {
      file: "File",
      none: "None",
      unknown: "Unknown",
      loading: "Loading…",
    },
    fileCount_one: "{{count}} file",
    fileCount_other: "{{count}} files",
  },
  diffPanel: {},
  git: {
    validation: {
      branchHead: "HEAD is not a valid branch name.",
      branchInvalid: "This is not a valid branch name.",
      remoteInvalid: "This is not a valid remote name.",
      remoteSpaces: "A remote name cannot contain spaces.",
      remoteStartsWithDash: "A remote name cannot start with \"-\".",
      repoUrlInvalidCharacters: "The repository URL contains invalid characters.",
      repoUrlStartsWithDash: "A repository URL cannot start with \"-\".",
      tagInvalid: "This is not a valid tag name.",
      tagSpaces: "A tag name cannot contain spaces.",
      tagStartsWithDash: "A tag name cannot start with \"-\".",
    },
  },
  gitAdvice: {},
  identity: {},
  projectView: {},
  resultLog: {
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
  },
  settings: {},
  sidebar: {},
  titlebar: {},
  update: {},
};

export type Namespace = keyof typeof en;

import type { CatalogueTree } from "../tree";

export const app = {
  ask: {
    initialiseRepository: {
      message: '"{{name}}" is not a Git repository yet. Initialise a new repository here?',
      title: "Initialise Repository",
    },
    openRepository: {
      message: 'Open "{{name}}" in a new Pelmor window?',
      title: "Open Repository",
      newWindow: "New Window",
      thisWindow: "This Window",
    },
    repositoryNotFound: {
      message: '"{{path}}" no longer exists. Remove it from the recent repositories?',
      title: "Repository not found",
      remove: "Remove",
      keep: "Keep",
    },
  },
  log: {
    cloneWindowFailed: "Clone window failed to open: {{message}}",
    openedRepository: "Opened repository {{path}}",
    openedRepositoryFromShell: "Opened repository {{path}} from shell",
    openRepoLocationFailed: "Repository location failed to open: {{message}}",
    resultLogWindowFailed: "Result log window failed to open: {{message}}",
    runningAlone:
      "Running without the other windows of Pelmor: the configuration folder {{folder}} could not be written ({{reason}})",
    settingsUnread: "The settings file {{path}} could not be read ({{reason}}); running with the default settings",
    settingsUpdated: "Settings updated",
    settingsWindowFailed: "Settings window failed to open: {{message}}",
  },
  picker: {
    initialiseRepository: "Initialise repository in folder",
    openExistingRepository: "Open existing repository",
  },
  recentRepositories: {
    category: "Recent repositories",
    remove: "Remove {{name}} from recent repositories",
  },
  toast: {
    opened: "Opened {{name}}",
    repositoryNotFound: "Repository not found: {{path}}",
    repositoryInitialised: "Repository initialised",
    runningAlone:
      "The configuration folder {{folder}} could not be written ({{reason}}). Pelmor runs on its own: other Pelmor windows will not find this one.",
    settingsUnread:
      "The settings file {{path}} could not be read ({{reason}}). Pelmor runs with its default settings for now and leaves your values in the file as they are: correct it, then start Pelmor again.",
    settingsUpdated: "Settings updated",
  },
} satisfies CatalogueTree;

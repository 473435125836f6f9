import type { CatalogueTree } from "../tree";

export const clone = {
  actions: {
    browse: "Browse...",
    cancel: "Cancel",
    clone: "Clone",
    cloning: "Cloning...",
    close: "Close",
    deleteExisting: "Delete existing files",
    copy: "Copy",
    copying: "Copying...",
  },
  ask: {
    deleteExisting: {
      message:
        'Delete existing files in "{{path}}" before copying? Git metadata is preserved when the destination is already a repository.',
      title: "Delete Existing Files",
    },
    dropOnTopExisting: {
      message:
        'The destination "{{path}}" already exists. Continuing will overlay the source on top of it. Existing files outside the source will be preserved.',
      title: "Overlay Existing Directory",
    },
  },
  destinationModes: {
    deleteExisting: "Delete existing files",
    dropOnTop: "Drop on top",
  },
  copyModes: {
    completeRepository: "Complete repository",
    filesOnly: "Files only",
  },
  copyModeDescriptions: {
    completeRepository:
      "Clones the complete repository, including Git history and recursively initialised submodules, into a new destination.",
    filesOnly:
      "Copies every hidden, ignored, untracked, and tracked file that is physically present, but excludes every .git entry. Symbolic links remain links.",
  },
  destinationModeDescriptions: {
    deleteExisting:
      "Removes only the destination working tree. An existing usable .git is preserved; otherwise a fresh repository is initialised.",
    dropOnTop:
      "Keeps existing working-tree files, then overlays the source. An existing usable .git is preserved; otherwise a fresh repository is initialised.",
  },
  errors: {
    bareRepository: "The destination {{path}} holds a bare repository. Choose another destination.",
    busy: "Another copy or clone is already in progress.",
    cancelled: "Copy cancelled.",
    destinationChanged: "The destination changed while copying. The operation has been aborted to protect your data.",
    destinationExists: "The destination {{path}} already exists. Choose a new folder for a complete repository copy.",
    externalWorktree: "The repository at {{path}} keeps its working tree elsewhere. Choose another destination.",
    featureDisabled: "Local Copy is disabled. Enable it in Experimental settings to use this feature.",
    filesystemFailure: "A file system operation failed at {{path}}. See the result log for details.",
    gitFailure: "Git failed while copying {{path}}. See the result log for details.",
    invalidBranch: "The branch name is not valid.",
    invalidDestination: "The destination {{path}} cannot be used.",
    invalidSource: "The source {{path}} is not a folder or repository that can be copied.",
    overlappingPaths: "The source and destination must not contain one another.",
    rollbackFailure:
      "Local Copy could not restore the destination completely. Recovery data is retained at {{path}}; do not delete it. See the result log for details.",
    submoduleUnavailable: "A submodule of the source is not initialised or has merge conflicts: {{path}}.",
    symlinkFailure: "A symbolic link could not be copied: {{path}}.",
    unknown: "Local Copy failed. See the result log for details.",
    unsupportedFileType: "The source contains a file type that cannot be copied: {{path}}.",
  },
  labels: {
    destination: "Destination folder",
    destinationMode: "Existing destination",
    copyMode: "Copy mode",
    operation: "Operation",
    repositoryUrl: "Repository URL or SSH path",
    source: "Source",
    branch: "Branch",
    title: "Clone Repository",
  },
  log: {
    browseFailed: "Browse failed: {{message}}",
    cloneCancelled: "Clone cancelled.",
    cloneFailed: "Clone failed: {{message}}",
    cloning: "Cloning...",
    destinationRequired: "Please enter a destination folder.",
    destinationSet: "Destination set to {{path}}",
    copyCancelled: "Copy cancelled.",
    copyFailed: "Copy failed: {{message}}",
    copying: "Copying...",
    copyComplete: "Local Copy completed at {{path}}.",
    copyCompleteCannotOpen:
      "Local Copy completed at {{path}} but could not open the repository. See the result log for details.",
    loadFailed: "Failed to load settings: {{message}}",
    repoUrlRequired: "Please enter a repository URL.",
    sourceRequired: "Please enter a source.",
    sourceSet: "Source set to {{path}}",
    ready: "Ready.",
  },
  hints: {
    branchClone: "Optional. Leave blank to use the repository's default branch.",
    branchFilesOnly:
      "Optional. Leave blank to copy the current files from a local folder, or the default branch from a remote. Enter a branch to copy that branch's checkout instead of uncommitted and untracked files.",
  },
  modes: {
    clone: "Clone",
    copy: "Local Copy",
  },
  placeholders: {
    branch: "Default branch",
    destinationLinux: "/home/username/PelmorProjects/repo",
    destinationMac: "/Users/username/PelmorProjects/repo",
    destinationWindows: "C:\\Users\\username\\PelmorProjects\\repo",
    output: "Progress output will appear here...",
    source: "Repository URL, SSH path, or local folder",
    url: "https://example.com/team/project.git or git@example.com:team/project.git",
  },
  picker: {
    destination: "Select clone destination folder",
    copyDestination: "Select copy destination folder",
    source: "Select copy source folder",
  },
  progress: {
    connecting: "Connecting...",
    phases: {
      cloning: "Cloning source and submodules...",
      copying: "Building the staged working tree...",
      finalising: "Installing the completed working tree...",
      initialising: "Initialising a fresh destination repository...",
      preparing: "Preparing Local Copy...",
      rollingBack: "Restoring the original destination...",
      scanning: "Checking files, links, and submodules...",
    },
  },
  warnings: {
    backupCleanupFailed:
      "Local Copy completed, but recovery data could not be removed from {{path}}. You may remove it after checking the destination.",
    unknown:
      "Local Copy completed with a warning. Recovery data may remain at {{path}}; see the result log for details.",
  },
} satisfies CatalogueTree;

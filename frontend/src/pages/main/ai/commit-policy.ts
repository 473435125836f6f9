import type { AiRepositoryPolicy } from "../../../shared/backend/ai-types";

export type CommitStyle = "RepositoryStyle" | "ConventionalCommits" | "FreeForm";

export const COMMIT_STYLES: readonly CommitStyle[] = ["RepositoryStyle", "ConventionalCommits", "FreeForm"];

/** The catalogue key (in "ai") of each style's name. */
export const styleKeys: Record<CommitStyle, string> = {
  RepositoryStyle: "commit.modes.repositoryStyle",
  ConventionalCommits: "commit.modes.conventionalCommits",
  FreeForm: "commit.modes.freeForm",
};

/** The policy in force until the repository's own has been read. */
export const DEFAULT_POLICY: AiRepositoryPolicy = {
  exclusions: [],
  includeCommitHistory: null,
  conventionalCommits: false,
  commitMessageMode: null,
  defaultCommitType: "",
  defaultCommitScope: "",
  defaultLanguage: "",
  commitPromptFile: "",
  conflictPromptFile: "",
};

/** The style a policy asks for: its own mode, else what its Conventional Commits switch implies. */
export function policyStyle(policy: AiRepositoryPolicy): CommitStyle {
  return policy.commitMessageMode ?? (policy.conventionalCommits ? "ConventionalCommits" : "RepositoryStyle");
}

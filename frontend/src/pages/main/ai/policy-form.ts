import type { AiRepositoryPolicy } from "../../../shared/backend/ai-types";

/** The exclusion patterns of the form's text: one per line, trimmed, empty lines dropped. */
export function exclusionsOf(text: string): string[] {
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line !== "");
}

export const exclusionsText = (exclusions: readonly string[]) => exclusions.join("\n");

/** Flips the Conventional Commits default and keeps the commit style in step with it. */
export function toggleConventional(policy: AiRepositoryPolicy): AiRepositoryPolicy {
  const conventionalCommits = !policy.conventionalCommits;
  return {
    ...policy,
    conventionalCommits,
    commitMessageMode: conventionalCommits ? "ConventionalCommits" : "RepositoryStyle",
  };
}

export type HistoryChoice = "default" | "include" | "exclude";

export const historyChoice = (value: boolean | null): HistoryChoice =>
  value === null ? "default" : value ? "include" : "exclude";

export const historyValue = (choice: HistoryChoice): boolean | null =>
  choice === "default" ? null : choice === "include";

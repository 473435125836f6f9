// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { SubmoduleStatus } from "../../../shared/backend/types";
import i18n from "../../../shared/i18n";
import { elapsedSeconds, submoduleButtons } from "./submodule-buttons";

const fixed = i18n.getFixedT("en");

const submodule = (changes: Partial<SubmoduleStatus> = {}): SubmoduleStatus => ({
  path: "lib",
  name: "lib",
  configuredUrl: "/remotes/lib.git",
  localUrl: "/remotes/lib.git",
  branch: null,
  currentBranch: "main",
  expectedCommit: "1111111aaaa",
  parentHeadCommit: "1111111aaaa",
  checkedOutCommit: "1111111aaaa",
  stagedGitlink: false,
  unstagedGitlink: false,
  upstreamBranch: "origin/main",
  initialised: true,
  missing: false,
  dirty: false,
  outOfSync: false,
  syncRequired: false,
  state: "clean",
  ...changes,
});

/** Each button as "+label" when enabled, else "-label", with its title after a colon. */
const describeButtons = (status: SubmoduleStatus, busy = false, remote = true) =>
  submoduleButtons(status, busy, remote).map(
    (button) =>
      `${button.enabled ? "+" : "-"}${fixed(button.labelKey)}${button.titleKey ? `: ${fixed(button.titleKey)}` : ""}`,
  );

const unconfigured = "This gitlink has no .gitmodules entry, so only staging actions are available.";

describe("the submodule row's buttons", () => {
  it.each<[string, Partial<SubmoduleStatus>, string[]]>([
    [
      "clean and attached",
      {},
      [
        "-Initialise: This submodule is already initialised.",
        "+Check out recorded commit: Checks out the commit recorded by the parent index. This can move the submodule backwards and leave HEAD detached.",
        "+Update from remote: Fetch the configured remote branch and preview the exact commit before applying it.",
        "-Sync URL: The configured URL is already synchronised.",
        "+Fetch",
        "+Pull: Fast-forward the attached branch from its upstream.",
        "+Open",
      ],
    ],
    [
      "uninitialised",
      { initialised: false, state: "uninitialised" },
      [
        "+Initialise",
        "-Check out recorded commit: Initialise the submodule before checking out its recorded commit.",
        "-Update from remote: Initialise the submodule before updating it from remote.",
        "-Sync URL: The configured URL is already synchronised.",
        "-Fetch: Initialise the submodule before fetching.",
        "-Pull: Pull requires an attached branch with an upstream.",
        "-Open: Initialise the submodule before opening it.",
      ],
    ],
    [
      "without a .gitmodules entry",
      { configuredUrl: null },
      [
        `-Initialise: ${unconfigured}`,
        "-Check out recorded commit: Initialise the submodule before checking out its recorded commit.",
        "-Update from remote: Initialise the submodule before updating it from remote.",
        `-Sync URL: ${unconfigured}`,
        `-Fetch: ${unconfigured}`,
        `-Pull: ${unconfigured}`,
        "+Open",
      ],
    ],
    [
      "dirty",
      { dirty: true, state: "dirty" },
      [
        "-Initialise: This submodule is already initialised.",
        "-Check out recorded commit: Commit, stash or discard the submodule's local changes first.",
        "-Update from remote: Commit, stash or discard the submodule's local changes first.",
        "-Sync URL: The configured URL is already synchronised.",
        "+Fetch",
        "-Pull: Commit, stash or discard the submodule's local changes first.",
        "+Open",
      ],
    ],
    [
      "in conflict, needing a sync",
      { state: "conflict", syncRequired: true },
      [
        "-Initialise: This submodule is already initialised.",
        "-Check out recorded commit: Resolve the submodule conflict before continuing.",
        "-Update from remote: Initialise the submodule before updating it from remote.",
        "+Sync URL",
        "+Fetch",
        "-Pull: Resolve the submodule conflict before continuing.",
        "+Open",
      ],
    ],
  ])("%s", (_name, changes, expected) => {
    expect(describeButtons(submodule(changes))).toEqual(expected);
  });

  it.each<[Partial<SubmoduleStatus>, string]>([
    [{ currentBranch: null }, "-Pull: Check out a branch inside the submodule before pulling."],
    [{ upstreamBranch: null }, "-Pull: Configure an upstream branch inside the submodule before pulling."],
  ])("pull of %o", (changes, expected) => {
    expect(describeButtons(submodule(changes))[5]).toBe(expected);
  });

  it("disables every button while busy, keeping their titles, and update without a prepare handler", () => {
    expect(submoduleButtons(submodule(), true, true).every((button) => !button.enabled)).toBe(true);
    expect(describeButtons(submodule(), false, false)[2]).toBe(
      "-Update from remote: Initialise the submodule before updating it from remote.",
    );
  });

  it("counts elapsed seconds down to zero, never below", () => {
    expect(elapsedSeconds(10_999, 10_000)).toBe(0);
    expect(elapsedSeconds(12_500, 10_000)).toBe(2);
    expect(elapsedSeconds(9_000, 10_000)).toBe(0);
  });
});
